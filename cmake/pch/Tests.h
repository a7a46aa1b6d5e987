// The shared headers of every test program: those of the libraries plus GoogleTest/GoogleMock.
#pragma once
#include "Common.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
