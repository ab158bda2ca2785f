// The chat screen lives with the other chat screens; openers here include it by this name.
#pragma once
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
