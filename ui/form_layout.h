#pragma once
#include <QRect>
#include <array>
#include <string_view>

// Where the window's controls sit, as data: the one place the geometry of
// the design is written down. The form places its controls from here and
// the tests check the window against the same rows.

// One control: its object name, the control it sits on (nullptr: the
// form's page, which scrolls on small screens), its rectangle in the
// parent's coordinates, and whether it sizes itself to its text (labels
// keep only their top-left corner).
struct TPlace {
  const char* Name;
  const char* Parent;
  int X, Y, Width, Height;
  bool SizesItself = false;

  QRect Rect() const { return {X, Y, Width, Height}; }
};

// The controls of the design, in its order.
inline constexpr std::array<TPlace, 22> kDesignedPlaces = {{
    {"ZeichenPanel", nullptr, 8, 9, 404, 404},
    {"RChart1", nullptr, 8, 416, 721, 249},
    {"Lbl_B", nullptr, 530, 261, 15, 12, true},
    {"Label1", nullptr, 442, 261, 76, 12, true},
    {"TrB_thresh", nullptr, 440, 280, 145, 17},
    {"Lbl_wiggle", nullptr, 530, 309, 15, 12, true},
    {"Label3", nullptr, 442, 309, 81, 12, true},
    {"SB_wiggle", nullptr, 440, 328, 145, 17},
    {"RadioGroup1", nullptr, 440, 192, 257, 49},
    {"rb_rulette", nullptr, 448, 216, 81, 17},
    {"GroupBox1", nullptr, 440, 8, 257, 129},
    {"B_setup", "GroupBox1", 6, 16, 75, 25},
    {"B_stop", "GroupBox1", 86, 16, 75, 25},
    {"B_oneStep", "GroupBox1", 166, 16, 75, 25},
    {"CB_mCent", "GroupBox1", 8, 48, 161, 17},
    {"Edit_anzAg", "GroupBox1", 8, 72, 41, 20},
    {"Lbl_TextAnzahl", "GroupBox1", 54, 76, 129, 12, true},
    {"Edit_size", "GroupBox1", 8, 96, 41, 20},
    {"Label2", "GroupBox1", 54, 100, 127, 12, true},
    {"rb_hill", nullptr, 576, 216, 81, 17},
    {"GroupBox2", nullptr, 440, 144, 257, 41},
    {"lbl_Steps", "GroupBox2", 72, 18, 39, 12, true},
}};

// What the window adds in the design's free area, right of the bars and
// under the wiggle bar. The speed control and the seed entry are groups
// that lay out their own parts from a top-left corner; their rows give
// only that corner.
inline constexpr std::array<TPlace, 5> kAddedPlaces = {{
    {"B_savePicture", nullptr, 606, 276, 91, 25},
    {"B_saveSeries", nullptr, 606, 324, 91, 25},
    {"Speed", nullptr, 440, 357, 0, 0},
    {"lbl_Seed", nullptr, 608, 357, 80, 12, true},
    {"SeedEntry", nullptr, 440, 395, 0, 0},
}};

// The row of a control by name, looked up while compiling: a name that is
// in neither table does not compile.
consteval const TPlace& PlaceOf(std::string_view name) {
  for (const TPlace& p : kDesignedPlaces)
    if (name == p.Name) return p;
  for (const TPlace& p : kAddedPlaces)
    if (name == p.Name) return p;
  throw "no such control in the layout";
}
