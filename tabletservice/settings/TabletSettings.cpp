/*
 * Converts a tablet's settings to and from a dictionary, computes defaults from the device
 * parameters and checks that the result is usable. The order matters: BuildDefaultLayout fills the
 * tablet first, ReadSettings then overwrites just what a dictionary supplies, and ValidateSettings
 * follows to repair the result. Settings from a client go through SettingsRefusal before
 * ReadSettings, which itself rejects very little. Everything works on one CTabletDevice, whose
 * point count, points, pressureTable and tableDirty describe the same curve and have to change
 * together.
 */
#include "tabletservice/settings/TabletSettings.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "tabletservice/device/CTabletDevice.h"
#include "tabletservice/device/TabletMapping.h"
#include "tabletservice/hotcells/CHotCell.h"

namespace {

// The key for each edge of one rectangle. Edges are stored as four separate integers, so a
// dictionary may hold some of them and lack the others.
struct RectKeys {
    const char* left;
    const char* top;
    const char* right;
    const char* bottom;
};
constexpr RectKeys kActiveKeys{"ActiveRect.Left", "ActiveRect.Top", "ActiveRect.Right",
                               "ActiveRect.Bottom"};
// The spelling "Avalible" is part of the stored format. Correcting it would make rectangles
// already saved look absent, and they would silently fall back to current values.
constexpr RectKeys kAvalibleKeys{"AvalibleRect.Left", "AvalibleRect.Top", "AvalibleRect.Right",
                                 "AvalibleRect.Bottom"};
constexpr RectKeys kMappingKeys{"ScreenMappingRect.Left", "ScreenMappingRect.Top",
                                "ScreenMappingRect.Right", "ScreenMappingRect.Bottom"};

// SettingsRefusal walks this list to reject a present key that is not a number. An integer key
// added to ReadSettings belongs here too; otherwise a client's value of the wrong kind would be
// skipped without an answer instead of refused.
constexpr const char* kIntegerKeys[] = {"ActiveRect.Left",
                                        "ActiveRect.Top",
                                        "ActiveRect.Right",
                                        "ActiveRect.Bottom",
                                        "AvalibleRect.Left",
                                        "AvalibleRect.Top",
                                        "AvalibleRect.Right",
                                        "AvalibleRect.Bottom",
                                        "ClipType",
                                        "Inflate",
                                        "Constructed",
                                        "ScreenMappingType",
                                        "ScreenMappingRect.Left",
                                        "ScreenMappingRect.Top",
                                        "ScreenMappingRect.Right",
                                        "ScreenMappingRect.Bottom",
                                        "EnableLeftHand",
                                        "NumberOfControlPoints"};

// A stored point is x in its first 4 bytes and y in the next 4, so point 2 starts at byte 16.
// WriteSettings and storedPoints share this stride.
constexpr size_t kPointBytes = 8;

// The lists in the order they are read, with their keys.
template <class Tablet>
auto cellLists(Tablet& t) -> std::array<std::pair<const char*, decltype(&t.Left)>, 7> {
    // Being a template, this yields pointers to const lists for a const tablet and writable ones
    // for ReadSettings. Saving, loading and checking all loop over this table, so a list added
    // here is covered by all three.
    return {{{"HotCell.Left", &t.Left},
             {"HotCell.Top", &t.Top},
             {"HotCell.Right", &t.Right},
             {"HotCell.Bottom", &t.Bottom},
             {"HotCell.Switches", &t.Switches},
             {"HotCell.Scroller", &t.Scroller},
             {"HotCell.Buttons", &t.Buttons}}};
}

void writeRect(PlistDictionary& dict, const RectKeys& keys, const TabletRect& r) {
    SetIntValue(dict, keys.left, r.left);
    SetIntValue(dict, keys.top, r.top);
    SetIntValue(dict, keys.right, r.right);
    SetIntValue(dict, keys.bottom, r.bottom);
}

// The current edge serves as the fallback, so a dictionary with one edge moves that edge and keeps
// the other three. SettingsRefusal uses the same merge to judge the rectangle that would result.
void readRect(const PlistDictionary& dict, const RectKeys& keys, TabletRect& r) {
    r.left = GetIntValue(dict, keys.left, r.left);
    r.top = GetIntValue(dict, keys.top, r.top);
    r.right = GetIntValue(dict, keys.right, r.right);
    r.bottom = GetIntValue(dict, keys.bottom, r.bottom);
}

// The points stored under "ControlPoints", `count` of them, missing bytes 0.
std::vector<ControlPoint> storedPoints(const PlistDictionary& dict, int32_t count) {
    // The count must not be negative, since the cast to size_t would turn it into a huge size.
    // Both callers check for 2 to kMaxControlPoints first.
    std::vector<uint8_t> bytes(size_t(count) * kPointBytes, 0);
    const auto it = dict.find("ControlPoints");
    CopyDataBytes(it == dict.end() ? nullptr : &it->second, bytes);
    std::vector<ControlPoint> points(static_cast<size_t>(count));
    for (size_t i = 0; i < points.size(); ++i) {
        // The copy goes through memcpy because the byte buffer has no alignment for int32_t.
        // Values are kept in the machine's own byte order, matching WriteSettings.
        std::memcpy(&points[i].x, &bytes[i * kPointBytes], 4);
        std::memcpy(&points[i].y, &bytes[i * kPointBytes + 4], 4);
    }
    return points;
}

// Why the curve breaks the rules, or empty.
std::string curveProblem(std::span<const ControlPoint> points, int32_t maxPressure) {
    // This test comes first because front() and back() below need a non-empty span.
    if (points.size() < 2) return "fewer than 2 control points";
    if (points.size() > size_t(kMaxControlPoints)) return "more than 12 control points";
    if (points.front().x < 0 || points.front().y != 0)
        return "the first control point is not (x >= 0, 0)";
    if (points.back().x > maxPressure || points.back().y != maxPressure)
        return "the last control point is not (x <= MaxPressure, MaxPressure)";
    // With the end points already checked, a strict rise also keeps the inner inputs within
    // 0..maxPressure. For a maximum of 1000, (0,0) (500,300) (1000,1000) passes, while a second
    // point at x = 500 fails.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x <= points[i - 1].x) return "control point inputs do not rise strictly";
    // Outputs need only stay in range; they may fall from one point to the next.
    for (const ControlPoint& p : points)
        if (p.y < 0 || p.y > maxPressure) return "a control point output is outside 0..MaxPressure";
    return {};
}

// Resets points and table together. The table must already have its size, MaxPressure + 1 entries,
// because the loop fills what is there and does not grow it.
void setIdentityCurve(CTabletDevice& t) {
    t.NumberOfControlPoints = 2;
    t.ControlPoints = {};
    t.ControlPoints[0] = {0, 0};
    t.ControlPoints[1] = {t.MaxPressure, t.MaxPressure};
    for (size_t i = 0; i < t.pressureTable.size(); ++i) t.pressureTable[i] = uint16_t(i);
    // The table was just filled to match the two points, so nothing is left to recompute.
    t.tableDirty = 0;
}

}  // namespace

// The key depends on device parameters alone, so reading settings never changes it. For example,
// 10000 by 6000 units, MaxPressure 8191 and 1000 lines per inch give
// "Device(10000x6000x8192-1000)".
std::string MakeSettingsKey(const CTabletDevice& t) {
    char key[96];
    // The sum is done in 64 bits because adding 1 to the largest int32_t would overflow. Four
    // numbers of at most 11 characters plus the fixed text fit well within the 96 bytes.
    std::snprintf(key, sizeof key, "Device(%dx%dx%d-%d)", t.MaxWidth, t.MaxHeight,
                  static_cast<int>(static_cast<int64_t>(t.MaxPressure) + 1), t.LinesPerInch);
    return key;
}

// Overwrites its own keys and leaves others in the dictionary alone. The Device.* values are
// written for information: ReadSettings does not take them back.
void WriteSettings(const CTabletDevice& t, PlistDictionary& dict) {
    writeRect(dict, kActiveKeys, t.ActiveRect);
    writeRect(dict, kAvalibleKeys, t.AvalibleRect);
    SetIntValue(dict, "ClipType", t.ClipType);
    SetIntValue(dict, "Inflate", t.Inflate);
    SetIntValue(dict, "Constructed", t.Constructed);
    dict["ButtonMap"] = sx::PropertyValue(sx::Bytes(t.ButtonMap.begin(), t.ButtonMap.end()));
    SetIntValue(dict, "ScreenMappingType", t.ScreenMappingType);
    writeRect(dict, kMappingKeys, t.ScreenMappingRect);
    SetIntValue(dict, "EnableLeftHand", t.EnableLeftHand);
    SetIntValue(dict, "Device.VID", t.VID);
    SetIntValue(dict, "Device.PID", t.PID);
    SetIntValue(dict, "Device.OemID", t.OemID);
    // Clamping keeps the loop below inside ControlPoints and makes the stored count agree with the
    // length of the stored data, even if the tablet's count is out of range.
    const int32_t count = std::clamp(t.NumberOfControlPoints, 0, kMaxControlPoints);
    SetIntValue(dict, "NumberOfControlPoints", count);
    sx::Bytes points(size_t(count) * kPointBytes);
    for (size_t i = 0; i < size_t(count); ++i) {
        std::memcpy(&points[i * kPointBytes], &t.ControlPoints[i].x, 4);
        std::memcpy(&points[i * kPointBytes + 4], &t.ControlPoints[i].y, 4);
    }
    dict["ControlPoints"] = sx::PropertyValue(std::move(points));
    for (const auto& [key, list] : cellLists(t)) dict[key] = sx::PropertyValue(SaveCellList(*list));
}

// Merges a dictionary into the tablet without judging rectangles or the shape of the curve.
// Callers either run ValidateSettings afterwards or have passed the dictionary through
// SettingsRefusal beforehand.
void ReadSettings(CTabletDevice& t, const PlistDictionary& dict) {
    readRect(dict, kActiveKeys, t.ActiveRect);
    readRect(dict, kAvalibleKeys, t.AvalibleRect);
    t.ClipType = GetIntValue(dict, "ClipType", t.ClipType);
    t.Inflate = GetIntValue(dict, "Inflate", t.Inflate);
    // Has to be read before the cell lists, because LoadCellList is given this value.
    t.Constructed = GetIntValue(dict, "Constructed", t.Constructed);
    t.ScreenMappingType = GetIntValue(dict, "ScreenMappingType", t.ScreenMappingType);
    readRect(dict, kMappingKeys, t.ScreenMappingRect);
    t.EnableLeftHand = GetIntValue(dict, "EnableLeftHand", t.EnableLeftHand);
    if (const auto map = dict.find("ButtonMap"); map != dict.end())
        CopyDataBytes(&map->second, t.ButtonMap);

    // With 0 as the fallback, a missing count, like a count of 0 or 1, skips both branches and
    // leaves the curve unchanged. The upper limit is tested before storedPoints allocates and
    // before the copy into the fixed ControlPoints array.
    const int32_t count = GetIntValue(dict, "NumberOfControlPoints", 0);
    if (count > kMaxControlPoints) {
        qWarning("Tablet settings %s hold %d control points, more than %d; the curve stays",
                 MakeSettingsKey(t).c_str(), count, kMaxControlPoints);
    } else if (count >= 2) {
        const std::vector<ControlPoint> points = storedPoints(dict, count);
        // An unchanged curve leaves tableDirty alone, so reading the same settings again does not
        // call for a new table.
        const bool same = count == t.NumberOfControlPoints &&
                          std::equal(points.begin(), points.end(), t.ControlPoints.begin());
        if (!same) {
            // Clearing first removes old points beyond the new count when the curve gets shorter.
            t.ControlPoints = {};
            std::copy(points.begin(), points.end(), t.ControlPoints.begin());
            t.NumberOfControlPoints = count;
            t.tableDirty = 1;
        }
    }
    for (const auto& [key, list] : cellLists(t))
        if (const auto cells = CopyArrayValue(dict, key))
            LoadCellList(*list, *cells, t.Constructed);
}

// Uses the device parameters alone, so it can run again on a tablet that already has cells. It
// does not set the active or available rectangle; ValidateSettings does that from the ClipType,
// Inflate and LinesofClipping chosen here.
void BuildDefaultLayout(CTabletDevice& t) {
    t.ClipType = t.DevHotCellType == 0 ? 0xF : 0xFF0;
    t.Inflate = static_cast<int32_t>(0.16 * t.LinesPerInch);
    // Depth of the edge strips. At 1000 lines per inch c is 333, Inflate is 160 and the cell
    // length d below is 600.
    const int32_t c = static_cast<int32_t>(t.LinesPerInch / 3.0);
    t.LinesofClipping = c;
    t.ButtonMap[0] = 1;
    t.ButtonMap[1] = 3;
    t.ButtonMap[2] = 5;

    // Cells are appended below, so lists left over from an earlier call would otherwise keep their
    // old cells in front of the new ones.
    for (HotCellList* list :
         {&t.Top, &t.Left, &t.Right, &t.Bottom, &t.Switches, &t.Scroller, &t.Buttons})
        list->clear();

    const int32_t d = static_cast<int32_t>(t.LinesPerInch * 0.6);
    int32_t across = 0;
    int32_t down = 0;
    // Below 2 lines per inch d truncates to 0, and the divisions by d would fail.
    if (d >= 1) {
        across = std::max(t.MaxWidth, 0) / d;
        // The length left over is shared among across + 1 gaps, one before each cell and one at
        // the end. A width of 10000 with d = 600 gives 16 cells, 400 left over and a gap of 23, so
        // cells start at 23, 646, 1269 and so on. The unit or so lost to rounding stays at the far
        // end.
        const int32_t gap = (std::max(t.MaxWidth, 0) % d) / (across + 1);
        for (int32_t i = 0; i < across; ++i) {
            const int32_t x = gap + i * (d + gap);
            CHotCell& top = AppendCell(t, t.Top);
            top.Left = x, top.Right = x + d, top.Top = 0, top.Bottom = c;
            CHotCell& bottom = AppendCell(t, t.Bottom);
            bottom.Left = x, bottom.Right = x + d;
            bottom.Top = t.MaxHeight - c, bottom.Bottom = t.MaxHeight;
        }
        // Side cells share the height between the top and bottom strips, so they do not overlap
        // the corners. With height 6000 and c = 333 that is 5334 units: 8 cells, gap 59, the first
        // at y = 392. A tablet too low for both strips gives 0 and no side cells.
        const int32_t side = std::max(t.MaxHeight - 2 * c, 0);
        down = side / d;
        const int32_t gap2 = (side % d) / (down + 1);
        for (int32_t i = 0; i < down; ++i) {
            const int32_t y = c + gap2 + i * (d + gap2);
            CHotCell& left = AppendCell(t, t.Left);
            left.Top = y, left.Bottom = y + d, left.Left = 0, left.Right = c;
            CHotCell& right = AppendCell(t, t.Right);
            right.Top = y, right.Bottom = y + d;
            right.Left = t.MaxWidth - c, right.Right = t.MaxWidth;
        }
    } else {
        qWarning("Tablet reports %d lines per inch; it gets no edge cells", t.LinesPerInch);
    }
    // Both stay 0 when the edge cells were skipped, so the counts agree with the empty lists.
    t.cellCounts[0] = t.cellCounts[1] = across;
    t.cellCounts[2] = t.cellCounts[3] = down;

    for (int32_t i = 0; i < std::max(t.dwSwitches, 0); ++i) AppendCell(t, t.Switches);
    for (int i = 0; i < kScrollerCells; ++i) {
        CHotCell& cell = AppendCell(t, t.Scroller);
        if (i < 4) cell.Type = kCellRunsSelected;
    }
    // The cells at index 0 and 2 get mirror codes built from 1 and 3. This indexing needs the loop
    // above to have made at least three scroller cells.
    t.Scroller[0]->MirrorHotCell = HotCellCode(CellListKind::Scroller, 1);
    t.Scroller[2]->MirrorHotCell = HotCellCode(CellListKind::Scroller, 3);
    for (int i = 0; i < kButtonCells; ++i) AppendCell(t, t.Buttons);

    if (t.MaxPressure >= 1) {
        // The table is sized before setIdentityCurve, which fills just the entries it finds. An
        // entry exists for each pressure from 0 to MaxPressure inclusive.
        t.pressureTable.assign(size_t(t.MaxPressure) + 1, 0);
        setIdentityCurve(t);
    } else {
        t.pressureTable.clear();
    }
}

// Safe to call repeatedly, and LoadSettings does so after the defaults and after each dictionary
// it reads. Rectangles are derived afresh while Constructed is 0; the curve is checked every time.
void ValidateSettings(CTabletDevice& t) {
    const TabletRect whole{0, 0, t.MaxWidth, t.MaxHeight};
    if (t.DevHotCellType != 0) {
        t.ClipType = 0xFF0;
        t.Inflate = 0;
        if (t.DevHotCellType == 1) t.AvalibleRect = t.ActiveRect = whole;
    }
    // While Constructed is 0, the rectangles computed here replace whatever ReadSettings took from
    // a dictionary. Stored rectangles therefore count only together with a nonzero Constructed.
    if (t.Constructed == 0) {
        const int32_t c = t.LinesofClipping;
        TabletRect area = whole;
        // The four low bits of ClipType each cut one edge. With 0xF, c = 333 and a 10000 by 6000
        // tablet the area becomes 333, 333, 9667, 5667, and an Inflate of 160 then gives 493, 493,
        // 9507, 5507. With 0xFF0 none of these bits is set and the area stays whole.
        if (t.ClipType & 0x1) area.left = c;
        if (t.ClipType & 0x2) area.top = c;
        if (t.ClipType & 0x4) area.right = t.MaxWidth - c;
        if (t.ClipType & 0x8) area.bottom = t.MaxHeight - c;
        t.AvalibleRect = area;
        TabletRect active{area.left + t.Inflate, area.top + t.Inflate, area.right - t.Inflate,
                          area.bottom - t.Inflate};
        // An inset larger than the area would turn the rectangle inside out.
        if (active.width() <= 0 || active.height() <= 0) active = area;
        t.ActiveRect = AspectFit(active, t.mappingRect.width(), t.mappingRect.height());
    }
    // A negative count becomes 0 and is reported as too few points. A count above the limit is
    // named separately below, because after clamping the first 12 points could pass as a good
    // curve.
    const int32_t count = std::clamp(t.NumberOfControlPoints, 0, kMaxControlPoints);
    const std::string problem =
        t.NumberOfControlPoints > kMaxControlPoints
            ? std::string("more than 12 control points")
            : curveProblem(std::span(t.ControlPoints).first(size_t(count)), t.MaxPressure);
    // An empty table means MaxPressure was below 1 when the layout was built. No identity curve
    // can be made for it, so the points are left as they are.
    if (!problem.empty() && !t.pressureTable.empty()) {
        qWarning("Tablet settings %s: %s; the identity curve takes its place",
                 MakeSettingsKey(t).c_str(), problem.c_str());
        setIdentityCurve(t);
    }
}

// Changes nothing and returns the first problem found. Checks run from the kind of each value to
// its meaning, so the later ones can rely on the earlier ones.
std::string SettingsRefusal(const CTabletDevice& t, const PlistDictionary& dict) {
    for (const char* key : kIntegerKeys)
        if (dict.count(key) && !IntValue(dict, key))
            return std::string("\"") + key + "\" is not a number";
    if (const auto map = dict.find("ButtonMap"); map != dict.end()) {
        if (!map->second.asData()) return "\"ButtonMap\" is not data";
        if (map->second.asData()->size() > size_t(kButtonMapSize))
            return "\"ButtonMap\" is longer than 32 bytes";
    }
    for (const auto& [key, list] : cellLists(t)) {
        const auto cells = dict.find(key);
        if (cells == dict.end()) continue;
        if (!cells->second.asArray()) return std::string("\"") + key + "\" is not an array";
        for (const sx::PropertyValue& cell : *cells->second.asArray())
            if (!cell.asDictionary()) return std::string("\"") + key + "\" holds a non-dictionary";
    }

    const bool hasCount = dict.count("NumberOfControlPoints") > 0;
    const auto data = dict.find("ControlPoints");
    // A count without data would make storedPoints return points of zeros, and data without a
    // count would be ignored by ReadSettings.
    if (hasCount != (data != dict.end()))
        return "\"NumberOfControlPoints\" and \"ControlPoints\" come only together";
    if (hasCount) {
        if (!data->second.asData()) return "\"ControlPoints\" is not data";
        const int32_t count = GetIntValue(dict, "NumberOfControlPoints", 0);
        if (count < 2 || count > kMaxControlPoints)
            return "\"NumberOfControlPoints\" is not 2 to 12";
        // Three points need 24 bytes; with fewer, the missing ones would be read as zeros. Longer
        // data is accepted and its tail is not used.
        if (data->second.asData()->size() < size_t(count) * kPointBytes)
            return "\"ControlPoints\" is shorter than its points";
        const std::string problem = curveProblem(storedPoints(dict, count), t.MaxPressure);
        if (!problem.empty()) return problem;
    }

    // Rectangles as they would be after the change.
    for (const auto& [keys, current, name] :
         {std::tuple{kActiveKeys, t.ActiveRect, "ActiveRect"},
          std::tuple{kAvalibleKeys, t.AvalibleRect, "AvalibleRect"}}) {
        // The merge happens on a copy. A client that sends just a new left edge is refused if that
        // edge lies at or beyond the current right one.
        TabletRect r = current;
        readRect(dict, keys, r);
        if (r.left < 0 || r.top < 0 || r.right > t.MaxWidth || r.bottom > t.MaxHeight ||
            r.width() <= 0 || r.height() <= 0)
            return std::string(name) + " is empty or leaves the tablet";
    }
    return {};
}

// Adds the device parameters to what WriteSettings stores. ReadSettings ignores the added keys, so
// a client may edit this dictionary and send it back without altering the parameters.
PlistDictionary DeviceInfoDictionary(const CTabletDevice& t) {
    PlistDictionary dict;
    WriteSettings(t, dict);
    dict["ioService"] = sx::PropertyValue(static_cast<int64_t>(t.ioService));
    SetIntValue(dict, "Device.ID", t.DeviceID);
    SetIntValue(dict, "LinesPerInch", t.LinesPerInch);
    SetIntValue(dict, "MaxWidth", t.MaxWidth);
    SetIntValue(dict, "MaxHeight", t.MaxHeight);
    SetIntValue(dict, "MaxPressure", t.MaxPressure);
    SetIntValue(dict, "NumberOfButtons", t.NumberOfButtons);
    SetIntValue(dict, "DevHotCellType", t.DevHotCellType);
    SetIntValue(dict, "LinesofClipping", t.LinesofClipping);
    SetIntValue(dict, "dwSwitches", t.dwSwitches);
    SetIntValue(dict, "bScroller1", t.bScroller1);
    SetIntValue(dict, "bScroller2", t.bScroller2);
    SetIntValue(dict, "bScrollDir", t.bScrollDir);
    SetIntValue(dict, "b4WaySwitches", t.b4WaySwitches);
    return dict;
}
