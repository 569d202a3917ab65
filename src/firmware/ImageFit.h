#pragma once
// Whether the firmware image held may go to the connected panel: only an accepted image, and
// only one of the layout of the panel's generation as last read from the panel. An image of
// the other layout would be written into a staging area that cannot take it.

#include <QString>

namespace zef {

class TFirmwareImage;
struct PanelState;

inline constexpr char16_t kNoFirmwareFileText[] = u"Файл с ПО не открыт";
inline constexpr char16_t kPanelGenerationUnknownText[] = u"Версия ПО прибора не считана";
inline constexpr char16_t kImageForOlderPanelsText[] = u"Файл ПО предназначен для приборов с ПО до 02.00";
inline constexpr char16_t kImageForNewerPanelsText[] = u"Файл ПО предназначен для приборов с ПО 02.00 и новее";

// Why the image may not be uploaded to or programmed into the panel; empty when it may.
QString ImageRefusal(const TFirmwareImage &image, const PanelState &panel);

} // namespace zef
