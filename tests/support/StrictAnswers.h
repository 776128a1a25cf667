#pragma once

// While it lives, every message box must find an answer the test queued for it: a box that finds
// none fails the test (naming its caption and text) and then takes its usual default answer. An
// answer still queued when it ends fails the test too: the box it was meant for never came.
class StrictAnswers
{
public:
    StrictAnswers();
    ~StrictAnswers();
    StrictAnswers(const StrictAnswers &) = delete;
    StrictAnswers &operator=(const StrictAnswers &) = delete;
};
