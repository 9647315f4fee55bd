#pragma once
// A hot cell of a tablet and the actions it runs.
//
// Rules:
// - A cell belongs to one of its tablet's seven lists (CTabletDevice) and
//   lives as long as the tablet; it owns its actions.
// - Edge cells have an area in tablet units; a point hits it when
//   Left <= x < Right and Top <= y < Bottom.
// - Main thread only, like the rest of the service.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CTabletDevice;
class CHotCell;

// An action of a hot cell. Run states: 0 release, 1 press, 2 click.
class CAction {
public:
    virtual ~CAction() = default;
    virtual void Run(CHotCell& cell, int32_t state) {
        (void)cell;
        (void)state;
    }
    int32_t Type = 0;
    std::optional<std::string> Description;
};

class CHotCell {
public:
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    std::vector<std::unique_ptr<CAction>> actions;
    std::optional<std::string> Alias;
    int32_t Type = 0;
    int32_t ID = 0;
    CTabletDevice* tablet = nullptr;  // the owner, which outlives the cell
    int32_t Verb = 0;
    int32_t MirrorHotCell = 0;
    int32_t State = 0;
};
