#pragma once

#include "service/requestqueue.h"

// The request queue's questions about the account, as the window asks them: real message
// boxes, the desktop's web browser and the login page's sign-out.
class VaruAccountPrompts
{
public:
    static VaruRequestQueue::Prompts make();
};
