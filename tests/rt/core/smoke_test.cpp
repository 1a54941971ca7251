/*
 * Passes once the test support header compiles and the program links.
 */
#include "tests/support/TestSupport.h"
TEST(Smoke, Builds) { SUCCEED(); }
