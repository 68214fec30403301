// Resource and command numbers of Drovel and its language bundle.
#pragma once

namespace drovel {

constexpr unsigned kMainResource = 128;
constexpr unsigned kAboutTemplate = 100;
constexpr unsigned kFindTemplate = 152;
constexpr unsigned kLanguageTemplate = 156;
constexpr int kLanguageCombo = 1082;

constexpr unsigned kStrCaption = 57344;
constexpr unsigned kStrCatalogueUnreadable = 61451;
constexpr unsigned kStrTooLarge = 61450;
constexpr unsigned kStrNotFound = 61461;
constexpr unsigned kStrScopes = 61470;

constexpr unsigned kCmdAddValue = 32795;
constexpr unsigned kCmdEditValue = 32796;
constexpr unsigned kCmdDeleteValue = 32797;
constexpr unsigned kCmdToggleTreePaths = 32808;
constexpr unsigned kCmdShowScopes = 32781;
constexpr unsigned kCmdFindNext = 32807;
constexpr unsigned kCmdSaveCsv = 32812;

// Update hints of the views.
constexpr long kHintSelection = 0;
constexpr long kHintRebuild = 1;
constexpr long kHintItem = 2;

}  // namespace drovel
