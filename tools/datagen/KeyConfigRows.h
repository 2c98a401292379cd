// The words of the title's key configuration panel: one row for each pad
// bit the panel sets (bits 4 to 7, the panel's row r setting bit 4 + r),
// each named by what that bit does in this game, and the note that says
// the panel sets the pad's buttons only.
#pragma once

namespace datagen {

struct KeyConfigRow {
    int padBit;
    const char8_t* label;
};

inline constexpr KeyConfigRow kKeyConfigRows[4] = {
    {4, u8"ショット / 決定"},
    {5, u8"ボム / キャンセル"},
    {6, u8"特殊武器（剣・炎）"},
    {7, u8"予備（未使用）"},
};

// Under the rows: the keyboard keeps its keys whatever the pad is set to.
inline constexpr const char8_t* kKeyConfigNote[2] = {
    u8"パッドのボタンを設定します",
    u8"キーボードは Z・X・C のまま",
};

}  // namespace datagen
