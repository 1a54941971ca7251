#pragma once
// Registers the Roboto faces that the engine's widgets write their figures with.
#include <gtest/gtest.h>

#include <string>

#include "rt/fonts/FontRegistry.h"

namespace parlo::test {

inline void registerWidgetFonts() {
  const std::string dir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";
  for (const char* f : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"})
    ASSERT_TRUE(rt::FontRegistry::instance().registerFont(dir + f, rt::FontType::Embedded)) << f;
}

}  // namespace parlo::test
