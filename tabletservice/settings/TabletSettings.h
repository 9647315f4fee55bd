#pragma once
// A tablet's settings and their dictionary form: the default layout computed
// from the tablet's parameters, the rules that keep rectangles and pressure
// curve consistent, and the device-information dictionary clients ask for.
//
// Rules:
// - One dictionary per tablet model, under MakeSettingsKey: tablets of the
//   same model share it.
// - ReadSettings takes every key present and of the right kind; an absent
//   key or one of another kind leaves the current value (a hand-edited file
//   loses only what is wrong in it). More than kMaxControlPoints points
//   cannot be stored by the tablet and leave the curve as it was.
// - ValidateSettings repairs what settings from a file may have broken: a
//   pressure curve that does not start at (x >= 0, 0), end at
//   (x <= MaxPressure, MaxPressure), rise strictly in x and keep its outputs
//   in 0..MaxPressure becomes the straight identity curve. Strictly rising
//   inputs matter: the curve divides by the distance between them.
// - SettingsRefusal is the one check that settings sent by a client pass
//   before anything of them is applied: the same curve rules as loaded
//   settings, at most kMaxControlPoints points, every known key of its kind,
//   and rectangles inside the tablet. Such settings are refused whole,
//   never repaired, so a client learns that it sent something wrong.
// - Every division by a tablet parameter is guarded: a tablet reporting less
//   than 2 lines per inch gets no edge cells (a cell would be shorter than
//   one unit).
// - Tablet units, y growing downward, as CTabletDevice.h says.
// - Main thread only.

#include <cstdint>
#include <string>

#include "tabletservice/settings/PropertyListValues.h"

struct CTabletDevice;

// The service's preferences domain.
inline constexpr const char* kTabletSettingsDomain =
    "Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}";

// "Device(%dx%dx%d-%d)" of MaxWidth, MaxHeight, MaxPressure + 1, LinesPerInch.
std::string MakeSettingsKey(const CTabletDevice& tablet);

void WriteSettings(const CTabletDevice& tablet, PlistDictionary& dict);
void ReadSettings(CTabletDevice& tablet, const PlistDictionary& dict);

// Replaces the tablet's cells and curve by the defaults of its parameters.
void BuildDefaultLayout(CTabletDevice& tablet);
void ValidateSettings(CTabletDevice& tablet);

// Why a client's settings may not be applied to `tablet`; empty when they
// may.
std::string SettingsRefusal(const CTabletDevice& tablet, const PlistDictionary& dict);

// The settings keys and the tablet's parameters, as clients read them.
PlistDictionary DeviceInfoDictionary(const CTabletDevice& tablet);
