/*
 * Installs a handler that records a test failure for each unanswered box. On destruction it
 * removes the handler and checks that no queued answer is left unused.
 */
#include "tests/support/StrictAnswers.h"

#include "platform/ui/Dialogs.h"

#include <gtest/gtest.h>

StrictAnswers::StrictAnswers()
{
    Dialogs::SetUnansweredBoxHandler([](const Dialogs::Shown &box) {
        ADD_FAILURE() << "unexpected message box \"" << box.caption.toStdString()
                      << "\": " << box.text.toStdString();
    });
}

StrictAnswers::~StrictAnswers()
{
    Dialogs::SetUnansweredBoxHandler(nullptr);
    EXPECT_EQ(Dialogs::PendingAnswers(), 0) << "an answer or file name was queued for a box that never came";
}
