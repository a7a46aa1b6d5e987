#include "vexBotao.h"
#include <gtest/gtest.h>
TEST(vexBotao, Placeholder) { vexBotoes::vexBotao b; EXPECT_TRUE(b.Caption().isEmpty()); }
