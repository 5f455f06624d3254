#include "pty_session.h"
#include <gtest/gtest.h>
