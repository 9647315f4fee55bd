#pragma once
// The actions a hot cell runs, and their settings form.
//
// Every action has a Type and an optional Description; each subclass adds the
// keys it keeps. Save writes integers always and strings only when set; Load
// takes every key present and reads an absent integer as 0 and an absent
// string as none, so a cell's actions read back exactly as they were written
// and a hand-edited entry with a missing key still gives a usable action.
//
// Run(cell, state, host) performs the action; state is 0 release, 1 press,
// 2 click. Only hot-key actions act on release. Whatever an action would
// start comes from the user's settings, so it is checked before it reaches
// the host: a launch names an absolute path to an executable regular file, an
// address is http or https. A refused action does nothing and says why in
// one warning; it never falls back to a shell or a guess.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tabletservice/hotcells/HotCellHost.h"
#include "tabletservice/settings/PropertyListValues.h"

class CHotCell;

enum ActionType : int32_t {
    kActionNone = 0,
    kActionLaunch = 1,
    kActionHotKey = 2,
    kActionInternet = 3,
    kActionSpecial = 4,
    kActionMouseWheel = 5,
};

// Run states.
inline constexpr int kRunRelease = 0;
inline constexpr int kRunPress = 1;
inline constexpr int kRunClick = 2;

class CAction {
public:
    explicit CAction(int32_t type = kActionNone) : Type(type) {}
    virtual ~CAction() = default;
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;

    virtual void Save(PlistDictionary& dict) const;
    virtual void Load(const PlistDictionary& dict);
    virtual void Run(CHotCell& cell, int32_t state, HotCellHost& host);
    // The Description, or the empty string.
    std::string GetDescription() const { return Description.value_or(std::string()); }

    int32_t Type;
    std::optional<std::string> Description;
};

class CLaunchAction final : public CAction {
public:
    CLaunchAction() : CAction(kActionLaunch) {}
    void Save(PlistDictionary& dict) const override;
    void Load(const PlistDictionary& dict) override;
    void Run(CHotCell& cell, int32_t state, HotCellHost& host) override;

    std::optional<std::string> FileURL;  // kept and written back
    std::optional<std::string> Path;
    std::optional<std::string> Parameter;  // kept and written back
};

class CHotKeyAction final : public CAction {
public:
    CHotKeyAction() : CAction(kActionHotKey) {}
    void Save(PlistDictionary& dict) const override;
    void Load(const PlistDictionary& dict) override;
    void Run(CHotCell& cell, int32_t state, HotCellHost& host) override;

    int32_t HotKey = 0;  // stored key code, -1 none
    int32_t Modifier = 0;
};

class CInternetAction final : public CAction {
public:
    CInternetAction() : CAction(kActionInternet) {}
    void Save(PlistDictionary& dict) const override;
    void Load(const PlistDictionary& dict) override;
    void Run(CHotCell& cell, int32_t state, HotCellHost& host) override;

    std::optional<std::string> URL;
};

class CSpecialAction final : public CAction {
public:
    CSpecialAction() : CAction(kActionSpecial) {}
    void Save(PlistDictionary& dict) const override;
    void Load(const PlistDictionary& dict) override;
    void Run(CHotCell& cell, int32_t state, HotCellHost& host) override;

    // What SpecID opens; none for an unknown value.
    static std::optional<DefaultApplicationTarget> targetFor(int32_t specID);

    int32_t SpecID = 0;
};

class CMouseWheel final : public CAction {
public:
    CMouseWheel() : CAction(kActionMouseWheel) {}
    void Save(PlistDictionary& dict) const override;
    void Load(const PlistDictionary& dict) override;
    void Run(CHotCell& cell, int32_t state, HotCellHost& host) override;

    int32_t HTick = 0;
};

// A new action of the class for `type` with its fields empty; any other type
// gives a plain CAction of Type 0, whose Load then takes the stored Type.
std::unique_ptr<CAction> CreateAction(int32_t type);

// One key event per set bit, in the fixed order of the modifier table, all
// down or all up; nothing for 0.
void PostModifiers(CTabletDevice& tablet, int32_t bits, bool down, HotCellHost& host);

// Why `url` may not be opened, or the empty string: only http and https with
// a host, and mailto with an address, are opened.
std::string UrlRefusal(const std::string& url);
