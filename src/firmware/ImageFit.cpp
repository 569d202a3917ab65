/*
 * Checks in order that an image is loaded, that the panel's generation is known, and that the
 * image layout matches it; the first check that fails names the refusal.
 */
#include "firmware/ImageFit.h"

#include "firmware/FirmwareImage.h"
#include "panel/PanelState.h"

namespace zef {

QString ImageRefusal(const TFirmwareImage &image, const PanelState &panel)
{
    if (!image.loaded())
        return QString::fromUtf16(kNoFirmwareFileText);
    if (!panel.stateKnown)
        return QString::fromUtf16(kPanelGenerationUnknownText);
    if (image.layoutB() != panel.FFirmwareV2)
        return QString::fromUtf16(image.layoutB() ? kImageForNewerPanelsText : kImageForOlderPanelsText);
    return {};
}

} // namespace zef
