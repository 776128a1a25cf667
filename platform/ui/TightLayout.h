#pragma once

// Layouts of group boxes with little chrome, so that a window of the form's size keeps its size.
template <typename L>
L *tight(L *layout)
{
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
    return layout;
}
