#include "PropertyBag.h"
#include <gtest/gtest.h>
TEST(PropertyBag, Placeholder) { Ui::PropertyBag b; EXPECT_TRUE(b.isEmpty()); }
