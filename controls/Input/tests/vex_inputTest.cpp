#include "vex_input.h"
#include <gtest/gtest.h>
TEST(vex_input, Placeholder) { Vex_campo::vex_input v; EXPECT_EQ(v.Tipo_Campo(), Vex_campo::Normal); }
