#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/permission/PermissionListItem.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace app {
namespace {

const char* const kTypes[] = {
    PermissionListItem::TYPE_PHONE,   PermissionListItem::TYPE_CAMERA,   PermissionListItem::TYPE_CALENDAR,
    PermissionListItem::TYPE_SENSOR,  PermissionListItem::TYPE_CONTACT,  PermissionListItem::TYPE_STORAGE,
    PermissionListItem::TYPE_LOCATION, PermissionListItem::TYPE_TEXT,    PermissionListItem::TYPE_MIC,
    PermissionListItem::TYPE_OFF};
constexpr int kTypeCount = 10;

// Each type's row side by side in one column of a holder scaled by the density's root scale.
class PermissionIcons : public parlo::test::RuntimeTest {
protected:
  struct Look {
    int glyph = 0;   // white ink on the tile
    int fringe = 0;  // edge pixels between the tile's blue and the glyph's white
    std::vector<bool> mask;  // the glyph's shape, one entry a 160 dpi pixel
  };

  std::vector<std::shared_ptr<PermissionListItem>> place(double scale) {
    holder = rt::make<rt::Sprite>();
    holder->setScaleX(scale);
    holder->setScaleY(scale);
    runtime->stage().addChild(holder);
    std::vector<std::shared_ptr<PermissionListItem>> rows;
    for (int i = 0; i < kTypeCount; ++i) {
      auto row = rt::make<PermissionListItem>();
      row->setup(kTypes[i], kTypes[i], false, false, 200);
      row->setY(i * 40);
      holder->addChild(row);
      rows.push_back(row);
    }
    EXPECT_TRUE(parlo::test::settleMedia(*runtime));
    return rows;
  }

  // The icon of row i, sampled in device pixels.
  Look look(const rt::BitmapData& snap, int i, double scale) const {
    Look l;
    const int size = static_cast<int>(PermissionListItem::ICON_SIZE * scale);
    const int top = static_cast<int>(i * 40 * scale);
    const int step = static_cast<int>(scale);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::uint32_t c = snap.getPixel(x, top + y);
        const int r = (c >> 16) & 255;
        const bool white = r > 230 && (c & 255) > 230;
        if (white) ++l.glyph;
        else if (r > 0x60 && r < 0xE0) ++l.fringe;  // the tile is 0x47C2FF (red 0x47), the glyph white
        if (x % step == 0 && y % step == 0) l.mask.push_back(white);
      }
    return l;
  }

  std::shared_ptr<rt::Sprite> holder;
};

TEST_F(PermissionIcons, EveryTypeHasItsOwnIcon) {
  auto rows = place(1);
  auto snap = runtime->stage().snapshot();
  std::vector<Look> looks;
  for (int i = 0; i < kTypeCount; ++i) {
    ASSERT_TRUE(rows[i]->hasIcon()) << kTypes[i];
    ASSERT_NE(rows[i]->icon(), nullptr);
    EXPECT_EQ(rows[i]->icon()->name(), std::string("img_") + kTypes[i]);
    EXPECT_EQ(rows[i]->icon()->currentLabel(), kTypes[i]);
    const int top = i * 40;
    EXPECT_EQ(snap->getPixel(3, top + 3), 0x47C2FFu) << kTypes[i] << " " << std::hex << snap->getPixel(3, top + 3);
    EXPECT_EQ(snap->getPixel(31, top + 15), 0xFFFFFFu) << kTypes[i];  // nothing outside the tile
    const Look l = look(*snap, i, 1);
    EXPECT_GT(l.glyph, 40) << kTypes[i];   // a glyph is drawn on the tile...
    EXPECT_LT(l.glyph, 600) << kTypes[i];  // ...and leaves the tile showing
    looks.push_back(l);
  }
  auto differing = [](const Look& a, const Look& b) {
    int n = 0;
    for (std::size_t k = 0; k < a.mask.size() && k < b.mask.size(); ++k) n += a.mask[k] != b.mask[k];
    return n;
  };
  for (int i = 0; i < kTypeCount; ++i)  // no two alike
    for (int j = i + 1; j < kTypeCount; ++j)
      EXPECT_GT(differing(looks[i], looks[j]), 60) << kTypes[i] << " / " << kTypes[j];
  // The description sits beside the icon.
  EXPECT_GE(rows[0]->lb_desc()->x(), PermissionListItem::ICON_SIZE);

  // An unknown type has no icon; a row set up again shows its new type's icon only.
  rows[0]->setup("weird", "odd", false, false, 200);
  EXPECT_FALSE(rows[0]->hasIcon());
  EXPECT_EQ(rows[0]->icon(), nullptr);
  EXPECT_EQ(runtime->stage().snapshot()->getPixel(3, 3), 0xFFFFFFu);
  rows[1]->setup(PermissionListItem::TYPE_OFF, "off", false, false, 200);
  EXPECT_EQ(rows[1]->icon()->name(), "img_off");
  EXPECT_EQ(differing(look(*runtime->stage().snapshot(), 1, 1), looks[9]), 0);
}

TEST_F(PermissionIcons, DrawnAtTheDeviceResolution) {
  auto rows = place(1);
  std::vector<Look> low;
  auto snap = runtime->stage().snapshot();
  for (int i = 0; i < kTypeCount; ++i) low.push_back(look(*snap, i, 1));
  runtime->stage().removeChild(holder.get());
  rows = place(2);  // 320 dpi: the root scale of 2
  snap = runtime->stage().snapshot();
  for (int i = 0; i < kTypeCount; ++i) {
    const Look high = look(*snap, i, 2);
    // The same drawing at four times the area...
    EXPECT_NEAR(high.glyph, 4.0 * low[i].glyph, 0.25 * 4 * low[i].glyph + 8) << kTypes[i];
    int same = 0;  // and the same shape
    for (std::size_t k = 0; k < high.mask.size(); ++k) same += high.mask[k] == low[i].mask[k];
    EXPECT_GT(same, 0.9 * 900) << kTypes[i];
    // ...with edges as sharp as at 160 dpi: the fringe grows with the outline (twice), not
    // with the area as a scaled-up bitmap's would (four times).
    EXPECT_LT(high.fringe, 3 * low[i].fringe + 4) << kTypes[i] << " " << low[i].fringe;
  }
}

}  // namespace
}  // namespace app
