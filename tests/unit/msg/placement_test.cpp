/*
 * Checks dialog placement as two chained steps: CentreOver puts a box of the given size over an
 * anchor rectangle, then KeepInside moves it into the work area. Rectangles are left, top, right,
 * bottom. The rows cover an odd size difference, anchors at and past an edge, an offset work area,
 * a box bigger than the work area, where left and top win, and negative coordinates.
 */
#include "ui/placement.h"

#include <gtest/gtest.h>

namespace {

using dlg::Rect;

struct PlaceCase {
  const char* what;
  long width, height;
  Rect anchor;
  Rect work;
  Rect want;
};

// In the first row the anchor is 400 by 300 at (100, 100), so left = 100 + (400 - 200) / 2 = 200
// and top = 100 + (300 - 100) / 2 = 200. In the second row 400 - 201 = 199 halves to 99, so the
// spare pixel goes to the right and bottom.
const PlaceCase kPlace[] = {
    {"centred over a larger anchor", 200, 100, {100, 100, 500, 400}, {0, 0, 1600, 1000}, {200, 200, 400, 300}},
    {"odd difference rounds to the top left", 201, 101, {0, 0, 400, 300}, {0, 0, 1600, 1000}, {99, 99, 300, 200}},
    {"anchor in the corner: pushed inside", 300, 200, {0, 0, 100, 80}, {0, 0, 1600, 1000}, {0, 0, 300, 200}},
    {"anchor past the right edge", 300, 200, {1500, 900, 1700, 1100}, {0, 0, 1600, 1000}, {1300, 800, 1600, 1000}},
    {"work area with an offset", 100, 100, {-50, -50, 50, 50}, {0, 40, 1600, 1000}, {0, 40, 100, 140}},
    {"wider and taller than the work area: left and top win", 2000, 1200, {0, 0, 1600, 1000}, {0, 0, 1600, 1000},
     {0, 0, 2000, 1200}},
    {"second monitor left of the first", 200, 100, {-1000, 200, -600, 400}, {-1920, 0, 0, 1080},
     {-900, 250, -700, 350}},
};

TEST(Placement, CentredThenKeptInsideTheWorkArea) {
  for (const PlaceCase& c : kPlace) {
    EXPECT_EQ(dlg::KeepInside(dlg::CentreOver(c.width, c.height, c.anchor), c.work), c.want) << c.what;
  }
}

}  // namespace
