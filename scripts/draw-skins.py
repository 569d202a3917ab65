#!/usr/bin/env python3
"""Writes the pictures of the two skin packs (skins/pictures/*.svg) and their indexes
(skins/res_pc.qrc, skins/res_tab.qrc).

The drawings are this project's own, except the generic glyphs of the menus and toolbars, which
are Breeze icons (Debian's breeze-icon-theme, LGPL-3+) recoloured: skins/README.md names each.
Run it again after changing a drawing; the build turns the indexes into res_pc.rcc and
res_tab.rcc. Usage: scripts/draw-skins.py [--breeze DIR]
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "skins", "pictures")
BREEZE = "/usr/share/icons/breeze"
if "--breeze" in sys.argv:
    BREEZE = sys.argv[sys.argv.index("--breeze") + 1]

pictures = {}   # file name (no .svg) -> svg text
breeze_taken = {}  # file name -> breeze path


def svg(w, h, body, vw=None, vh=None):
    vw = vw or w
    vh = vh or h
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {vw} {vh}">\n{body}\n</svg>\n')


def grad(id_, top, bottom, x2=0, y2=1):
    return (f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')


def breeze(file, source, colour):
    path = os.path.join(BREEZE, source)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("currentColor", colour)
    text = re.sub(r"color:\s*#[0-9a-fA-F]{6}", "color:" + colour, text)
    text = re.sub(r'class="ColorScheme-[A-Za-z]+"', "", text)
    text = re.sub(r'<style[^>]*>.*?</style>', "", text, flags=re.S)
    # Breeze glyphs are 22 pixels; they are shown at 32 and more: the drawing keeps its
    # coordinates (a viewBox) and says the size it is drawn for.
    head = re.search(r'<svg[^>]*>', text).group(0)
    size = re.search(r'\swidth="(\d+)"', head)
    new_head = re.sub(r'\s(width|height)="[^"]*"', '', head)
    if 'viewBox' not in new_head:
        side = size.group(1) if size else "22"
        new_head = new_head.replace('<svg', f'<svg viewBox="0 0 {side} {side}"', 1)
    new_head = new_head.replace('<svg', '<svg width="48" height="48"', 1)
    text = text.replace(head, new_head, 1)
    pictures[file] = text
    breeze_taken[file] = source


def archives_glyph(colour):
    # A stack of archive discs: the store of a meter's records.
    body = ""
    for i, y in enumerate([34, 24, 14]):
        body += (f'<path d="M8 {y}v6c0 3 7 5 16 5s16-2 16-5v-6" fill="#ffffff" stroke="{colour}" stroke-width="2.5"/>')
    body += f'<ellipse cx="24" cy="14" rx="16" ry="5" fill="#ffffff" stroke="{colour}" stroke-width="2.5"/>'
    return svg(48, 48, body)


# --- the home screen -----------------------------------------------------------------------

def computer():
    body = grad("frame", "#d8dde4", "#8e96a3") + grad("glass", "#2b6cb8", "#0e2a55", 1, 1)
    body = f"<defs>{body}</defs>"
    body += '<rect x="10" y="0.75" width="130" height="92" rx="6" fill="url(#frame)" stroke="#3a404a" stroke-width="1.5"/>'
    body += '<rect x="18" y="8.75" width="114" height="74" fill="url(#glass)" stroke="#3a404a" stroke-width="1.5"/>'
    for i, w in enumerate([98, 73, 49, 98]):
        y = 19 + i * 12
        body += f'<line x1="26" y1="{y}" x2="{26 + w}" y2="{y}" stroke="#9fd4ff" stroke-width="2"/>'
    body += '<rect x="67" y="93" width="16" height="12" fill="#9aa1ac" stroke="#3a404a" stroke-width="1.5"/>'
    body += '<rect x="45" y="105" width="60" height="6" rx="3" fill="#9aa1ac" stroke="#3a404a" stroke-width="1.5"/>'
    body += '<path d="M12 127 L138 127 L150 147 L0 147 Z" fill="#c4cad3" stroke="#3a404a" stroke-width="1.5"/>'
    for row in range(3):
        y = 132 + row * 5
        body += f'<line x1="{14 - row * 3}" y1="{y}" x2="{136 + row * 3}" y2="{y}" stroke="#6a727e"/>'
    return svg(150, 150, body)


def panel(w, h, top, bottom, edge, name):
    # The dark front plate carries the caption and serial number the home screen writes on it:
    # the first generation's (236 wide) at 30, the wider pictures' at 74.
    body = f"<defs>{grad('body', top, bottom)}{grad('plate', '#233b5e', '#101e33')}</defs>"
    body += f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="url(#body)" stroke="{edge}" stroke-width="2"/>'
    plate_top = 74 if w > 250 else 30
    body += (f'<rect x="18" y="{plate_top}" width="{w - 36}" height="58" rx="5" fill="url(#plate)" '
             f'stroke="{edge}" stroke-width="1.5"/>')
    pitch = (w - 4 - 60) / 3.0
    for row in range(2):
        for col in range(4):
            cx, cy = 2 + 30 + col * pitch, h - 2 - 78 + row * 28
            body += (f'<circle cx="{cx:.1f}" cy="{cy}" r="9" fill="#b4bcc6" stroke="{edge}"/>'
                     f'<circle cx="{cx - 2:.1f}" cy="{cy - 2}" r="4" fill="#ffffff" fill-opacity="0.7"/>')
    for i, c in enumerate(["#3cd04a", "#f2b620", "#e03a30"]):
        body += f'<circle cx="{w - 2 - 18 - i * 14}" cy="16" r="4" fill="{c}"/>'
    tl, tw = 22, w - 44
    body += f'<rect x="{tl}" y="{h - 24}" width="{tw}" height="14" fill="#2e7d3a" stroke="{edge}"/>'
    x = tl + 6
    while x < tl + tw - 6:
        body += f'<circle cx="{x}" cy="{h - 17}" r="3.5" fill="#c8ccd0" stroke="{edge}" stroke-width="0.8"/>'
        x += 14
    body += (f'<text x="16" y="20" font-family="sans-serif" font-size="13" font-weight="bold" '
             f'fill="{edge}">{name}</text>')
    return svg(w, h, body)


def tile_meter(yk):
    top, bottom = ("#ffe7b0", "#d6a44c") if yk else ("#f5f7fa", "#a8b3c0")
    body = f"<defs>{grad('h', top, bottom)}{grad('m', '#d0d6de', '#5e6874')}</defs>"
    body += '<rect x="3" y="2" width="54" height="86" rx="6" fill="url(#h)" stroke="#2f3640" stroke-width="1.5"/>'
    body += '<rect x="9" y="10" width="42" height="18" fill="#9cc45a" stroke="#2f3640" stroke-width="1.5"/>'
    body += '<line x1="13" y1="19" x2="43" y2="19" stroke="#2f4712" stroke-width="1.5"/>'
    for i in range(3):
        body += f'<circle cx="{18 + i * 12}" cy="44" r="4" fill="#5b6673" stroke="#2f3640"/>'
    body += '<rect x="27" y="88" width="6" height="8" fill="url(#m)" stroke="#2f3640"/>'
    body += '<rect x="0" y="96" width="60" height="16" fill="url(#m)" stroke="#2f3640"/>'
    body += '<rect x="4" y="92" width="6" height="24" fill="url(#m)" stroke="#2f3640"/>'
    body += '<rect x="50" y="92" width="6" height="24" fill="url(#m)" stroke="#2f3640"/>'
    return svg(60, 120, body)


# --- the panel console ----------------------------------------------------------------------

def console(w, h, display, top, bottom, edge, name, out_w=None, out_h=None):
    dx, dy, dw, dh = display
    body = f"<defs>{grad('body', top, bottom)}</defs>"
    body += f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="14" fill="url(#body)" stroke="{edge}" stroke-width="3"/>'
    for cx, cy in [(18, 18), (w - 18, 18), (18, h - 18), (w - 18, h - 18)]:
        body += f'<circle cx="{cx}" cy="{cy}" r="6" fill="#c8c8c8" stroke="{edge}" stroke-width="1.2"/>'
        body += f'<line x1="{cx - 4}" y1="{cy}" x2="{cx + 4}" y2="{cy}" stroke="{edge}" stroke-width="1.2"/>'
    body += f'<rect x="{dx - 10}" y="{dy - 10}" width="{dw + 20}" height="{dh + 20}" rx="8" fill="#20262c" stroke="{edge}" stroke-width="2"/>'
    body += f'<rect x="{dx}" y="{dy}" width="{dw}" height="{dh}" fill="#3a6e2a"/>'
    body += (f'<text x="{dx - 10}" y="{dy + dh + 36}" font-family="sans-serif" font-size="20" font-weight="bold" '
             f'fill="{edge}">{name}</text>')
    body += (f'<text x="{dx - 10}" y="{dy - 24}" font-family="sans-serif" font-size="13" '
             f'fill="{edge}">ПУЛЬТ УПРАВЛЕНИЯ</text>')
    return svg(out_w or w, out_h or h, body, w, h)


KEY_GLYPHS = {
    "Menu": '<path d="M16 20h32M16 32h32M16 44h32" stroke="{g}" stroke-width="5" stroke-linecap="round" fill="none"/>',
    "Vibor": '<path d="M17 33l10 10 20-22" stroke="{g}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" fill="none"/>',
    "Left": '<path d="M40 16L22 32L40 48" stroke="{g}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" fill="none"/>',
    "Down": '<path d="M16 24L32 42L48 24" stroke="{g}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" fill="none"/>',
    "Rigth": '<path d="M24 16L42 32L24 48" stroke="{g}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" fill="none"/>',
    "Cancel": '<path d="M20 20L44 44M44 20L20 44" stroke="{g}" stroke-width="6" stroke-linecap="round" fill="none"/>',
    "System": ('<circle cx="32" cy="32" r="9" stroke="{g}" stroke-width="5" fill="none"/>'
               '<path d="M32 12v7M32 45v7M12 32h7M45 32h7M18 18l5 5M41 41l5 5M46 18l-5 5M23 41l-5 5" '
               'stroke="{g}" stroke-width="5" stroke-linecap="round"/>'),
    "Enter": '<path d="M46 16v16H20M28 22l-9 10 9 10" stroke="{g}" stroke-width="5" stroke-linecap="round" stroke-linejoin="round" fill="none"/>',
}


def console_key(name, round_=False):
    if round_:
        cap = ('<defs>' + grad("cap", "#f4f1e8", "#c9c0a8") + '</defs>'
               '<circle cx="32" cy="32" r="29" fill="url(#cap)" stroke="#6e6245" stroke-width="2.5"/>')
        g = "#3d3424"
    else:
        cap = ('<defs>' + grad("cap", "#6a7683", "#2e363e") + '</defs>'
               '<rect x="2" y="2" width="60" height="60" rx="10" fill="url(#cap)" stroke="#1c2228" stroke-width="2"/>')
        g = "#f0f4f8"
    return svg(64, 64, cap + KEY_GLYPHS[name].replace("{g}", g))


# --- the meter console ----------------------------------------------------------------------

def meter_front(yk):
    if yk:
        top, bottom, edge, band = "#e9e4d6", "#c4bca6", "#6e644e", "#2f5e8e"
        outline = "M29 3H315L341 29V292L315 318H29L3 292V29Z"
    else:
        top, bottom, edge, band = "#d8dee4", "#9aa6b2", "#45505c", "#1f4e79"
        outline = "M45 3H299A42 42 0 0 1 341 45V276A42 42 0 0 1 299 318H45A42 42 0 0 1 3 276V45A42 42 0 0 1 45 3Z"
    # The band under the plates follows the housing's corners (drawn as a path: clip paths
    # are not part of the SVG profile the program renders).
    band_path = ("M12 20H332L341 29V78H3V29Z" if yk else
                 "M11.25 20H332.75A42 42 0 0 1 341 45V78H3V45A42 42 0 0 1 11.25 20Z")
    body = f"<defs>{grad('body', top, bottom)}</defs>"
    body += f'<path d="{outline}" fill="url(#body)" stroke="{edge}" stroke-width="2"/>'
    body += f'<path d="{band_path}" fill="{band}"/>'
    body += '<rect x="166" y="28" width="130" height="44" rx="4" fill="none" stroke="#f2f2f2"/>'
    body += ('<text x="20" y="56" font-family="sans-serif" font-size="17" font-weight="bold" fill="#f2f2f2">'
             + ("ЮК" if yk else "ТЕПЛОВЫЧИСЛИТЕЛЬ") + '</text>') if yk else ''
    body += f'<rect x="48" y="114" width="243" height="63" rx="6" fill="#202428" stroke="{edge}" stroke-width="1.5"/>'
    for x, y in [(30, 100), (314, 100), (30, 296), (314, 296)]:
        body += f'<circle cx="{x}" cy="{y}" r="5" fill="#c8c8c8" stroke="{edge}"/>'
        body += f'<line x1="{x - 3}" y1="{y - 3}" x2="{x + 3}" y2="{y + 3}" stroke="{edge}"/>'
    # the key well: a recess under the keys
    body += f'<rect x="50" y="184" width="245" height="90" rx="8" fill="none" stroke="{edge}" stroke-opacity="0.5"/>'
    return svg(346, 322, body)


def meter_key(glyph, w, h):
    cap = ('<defs>' + grad("cap", "#5a6672", "#2e363e") + '</defs>'
           f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="{h * 0.18:.1f}" fill="url(#cap)" stroke="#45505c"/>')
    g = "#f0f4f8"
    cx, cy = w / 2, h / 2
    s = min(w, h)
    if glyph in ("ESC", "МЕНЮ", "ВВОД"):
        fs = s * 0.42
        mark = (f'<text x="{cx}" y="{cy + fs * 0.36:.1f}" font-family="sans-serif" font-size="{fs:.1f}" '
                f'font-weight="bold" fill="{g}" text-anchor="middle">{glyph}</text>')
    elif glyph == "gear":
        mark = f'<circle cx="{cx}" cy="{cy}" r="{s * 0.16:.1f}" stroke="{g}" stroke-width="{s * 0.08:.1f}" fill="none"/>'
        for i in range(8):
            mark += (f'<line x1="{cx + s * 0.2:.1f}" y1="{cy}" x2="{cx + s * 0.3:.1f}" y2="{cy}" stroke="{g}" '
                     f'stroke-width="{s * 0.08:.1f}" stroke-linecap="round" transform="rotate({i * 45} {cx} {cy})"/>')
    else:
        angle = {"left": 180, "down": 90, "right": 0}[glyph]
        mark = (f'<g transform="translate({cx} {cy}) rotate({angle})" fill="{g}" stroke="{g}" '
                f'stroke-width="{s * 0.08:.1f}" stroke-linecap="round" stroke-linejoin="round">'
                f'<polygon points="{s * 0.2:.1f},0 {-s * 0.06:.1f},{-s * 0.18:.1f} {-s * 0.06:.1f},{s * 0.18:.1f}"/>'
                f'<line x1="{-s * 0.22:.1f}" y1="0" x2="0" y2="0"/></g>')
    return svg(w, h, cap + mark)


# --- the circuit diagram's pieces -------------------------------------------------------------

def mnem():
    e = "#2f3640"
    heat = (f"<defs>{grad('b', '#e05a3c', '#8e2414')}</defs>"
            f'<rect x="6" y="16" width="48" height="62" rx="3" fill="url(#b)" stroke="{e}" stroke-width="1.5"/>'
            f'<rect x="36" y="1" width="8.4" height="16" fill="#8a94a0" stroke="{e}"/>'
            '<path d="M30 66c-8-6-8-14 0-22 1 6 5 8 6 2 6 8 5 16-6 20z" fill="#ffd24a" stroke="#b86e00"/>')
    pump = (f'<circle cx="18" cy="15" r="13" fill="#dfe6ee" stroke="{e}" stroke-width="1.5"/>'
            f'<polygon points="12,6 28,15 12,24" fill="#1f4e79"/>'
            f'<rect x="0" y="11" width="5" height="8" fill="#8a94a0" stroke="{e}"/>'
            f'<rect x="31" y="11" width="5" height="8" fill="#8a94a0" stroke="{e}"/>')
    flow = (f'<rect x="1" y="12" width="6" height="16" fill="#8a94a0" stroke="{e}"/>'
            f'<rect x="41" y="12" width="6" height="16" fill="#8a94a0" stroke="{e}"/>'
            f'<ellipse cx="24" cy="20" rx="17" ry="16" fill="#e8eef4" stroke="{e}" stroke-width="1.5"/>'
            f'<rect x="14.4" y="12.8" width="19.2" height="14.4" rx="2" fill="#9cc45a" stroke="{e}"/>')
    thermo = (f'<rect x="6.5" y="1" width="7" height="24" rx="3" fill="#f4f6f8" stroke="{e}" stroke-width="1.2"/>'
              f'<circle cx="10" cy="28" r="5" fill="#d0342c" stroke="{e}" stroke-width="1.2"/>'
              '<rect x="8.5" y="12" width="3" height="16" fill="#d0342c"/>')
    gauge = (f'<circle cx="15" cy="15" r="13" fill="#f4f6f8" stroke="{e}" stroke-width="1.5"/>'
             + "".join(f'<line x1="15" y1="4" x2="15" y2="7" stroke="{e}" transform="rotate({a} 15 15)"/>' for a in range(-120, 121, 40))
             + f'<line x1="15" y1="15" x2="22" y2="8" stroke="#d0342c" stroke-width="2" stroke-linecap="round"/>'
             f'<circle cx="15" cy="15" r="2" fill="{e}"/>')
    arrow = f'<path d="M2 11h20v-7l12 11-12 11v-7H2z" fill="#1f4e79" stroke="{e}"/>'
    return {
        "Mnem1": svg(60, 80, heat),
        "Mnem2": svg(36, 30, pump),
        "Mnem3": svg(48, 40, flow),
        "Mnem4": svg(20, 34, thermo),
        "Mnem5": svg(30, 30, gauge),
        "Mnem6": svg(36, 30, arrow),
    }


def main():
    os.makedirs(OUT, exist_ok=True)
    pictures["Image7"] = computer()
    pictures["Image3_zef1"] = panel(236, 228, "#e3e8ee", "#9ca7b4", "#444e5b", "ЗЕФ-1")
    pictures["Image23_zef1"] = panel(297, 228, "#f4f6f8", "#b9c2cc", "#4c5766", "ЗЕФ-1")
    pictures["Image22_ykdu"] = panel(297, 228, "#f1ead6", "#c7bb9c", "#6e6245", "ЮК-ДУ")
    pictures["Image4"] = tile_meter(False)
    pictures["Image24"] = tile_meter(True)

    pictures["Image1"] = console(581, 345, (93, 110, 290, 96), "#e3e8ee", "#9ca7b4", "#444e5b", "ЗЕФ-1")
    pictures["Image1t"] = console(581, 345, (93, 110, 290, 96), "#e3e8ee", "#9ca7b4", "#444e5b", "ЗЕФ-1", 700, 416)
    pictures["Image1f"] = console(581, 345, (93, 110, 290, 96), "#e3e8ee", "#9ca7b4", "#444e5b", "ЗЕФ-1", 1000, 594)
    pictures["ImageA"] = console(822, 285, (63, 90, 290, 96), "#f1ead6", "#c7bb9c", "#6e6245", "ЮК-ДУ")
    pictures["Image26"] = console(822, 285, (63, 90, 290, 96), "#f4f6f8", "#b9c2cc", "#4c5766", "ЗЕФ-1")
    for name in KEY_GLYPHS:
        pictures["key_" + name] = console_key(name)
        pictures["keyA_" + name] = console_key(name, round_=True)

    pictures["imgVD5"] = meter_front(False)
    pictures["imgYKT"] = meter_front(True)
    sizes = {"VDcancel": ("ESC", 44, 24), "VDsys": ("МЕНЮ", 44, 24), "VDenter": ("ВВОД", 44, 24),
             "VDleft": ("left", 44, 44), "VDdown": ("down", 44, 44), "VDright": ("right", 44, 44),
             "VDsh": ("gear", 44, 44)}
    for name, (glyph, w, h) in sizes.items():
        pictures[name] = meter_key(glyph, w, h)
    pictures.update(mnem())

    light, dark = "#e8f1ff", "#1f4e79"
    for file, src in {"home_play": "actions/22/media-playback-start.svg",
                      "home_settings": "actions/22/network-connect.svg",
                      "home_help": "actions/22/help-contents.svg",
                      "home_about": "actions/22/help-about.svg",
                      "home_exit": "actions/22/application-exit.svg"}.items():
        breeze(file, src, light)
    for file, src in {"glyph_console": "actions/22/view-process-tree.svg",
                      "glyph_list": "actions/22/view-list-text.svg",
                      "glyph_settings": "actions/22/configure.svg",
                      "glyph_firmware": "actions/22/system-run.svg",
                      "glyph_back": "actions/22/go-previous.svg",
                      "glyph_chart": "actions/22/office-chart-line.svg",
                      "glyph_read_list": "actions/22/view-list-details.svg",
                      "glyph_edit": "actions/22/document-edit.svg",
                      "glyph_read_archives": "actions/22/download.svg",
                      "glyph_cancel": "actions/22/process-stop.svg",
                      "glyph_clear": "actions/22/edit-delete.svg",
                      "glyph_view": "actions/22/document-preview.svg",
                      "glyph_refresh": "actions/22/view-refresh.svg",
                      "glyph_save": "actions/22/document-save.svg",
                      "glyph_export": "actions/22/document-export.svg",
                      "glyph_import": "actions/22/document-import.svg",
                      "glyph_open": "actions/22/document-open.svg",
                      "glyph_new": "actions/22/document-new.svg"}.items():
        breeze(file, src, dark)
    pictures["glyph_meter"] = tile_meter(False)
    pictures["glyph_archives"] = archives_glyph(dark)

    for file, text in pictures.items():
        with open(os.path.join(OUT, file + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)

    # Resource name -> drawing, per pack.
    common = {
        "Image7": "Image7", "Image3_zef1": "Image3_zef1", "Image23_zef1": "Image23_zef1",
        "Image22_ykdu": "Image22_ykdu", "Image4": "Image4", "Image24": "Image24",
        "pult1": "glyph_console", "note1": "glyph_list",
        "data1": "glyph_archives", "wrench1": "glyph_settings", "cpu1": "glyph_firmware",
        "arrow_left_blue1": "glyph_back", "vd51": "glyph_meter", "branch_view2": "glyph_console",
        "line_chart1": "glyph_chart", "index1": "glyph_archives", "note_view2": "glyph_read_list",
        "note_edit2": "glyph_edit", "data_down222": "glyph_read_archives", "data_new22": "glyph_cancel",
        "data_delete22": "glyph_clear", "data_view2": "glyph_view", "refresh22": "glyph_refresh",
        "arrow_left_blue_gray": "glyph_back", "data_disk22": "glyph_save", "export2": "glyph_export",
        "import2": "glyph_import", "cpu_view2": "glyph_read_list", "cpu_folder2": "glyph_open",
        "cpu_run2": "glyph_read_archives", "cpu_update2": "glyph_refresh",
        "folder_out2": "glyph_open", "disk_blue2": "glyph_save",
        "Mnem1": "Mnem1", "Mnem2": "Mnem2", "Mnem3": "Mnem3", "Mnem4": "Mnem4", "Mnem5": "Mnem5", "Mnem6": "Mnem6",
        "ImageA": "ImageA", "Image26": "Image26",
    }
    home_small = {"play": "home_play", "server_client_exchange1": "home_settings", "help1": "home_help",
                  "information1": "home_about", "exit1": "home_exit"}
    home_large = {"playt": "home_play", "settingt": "home_settings", "helpt": "home_help",
                  "informationt": "home_about", "exitt": "home_exit"}
    keys = ["Menu", "Vibor", "Left", "Down", "Rigth", "Cancel", "System", "Enter"]
    vd = ["VDcancel", "VDsys", "VDenter", "VDleft", "VDdown", "VDright", "VDsh"]

    def skinned(suffix):
        names = {}
        for k in keys:
            names[k + suffix] = "key_" + k
            names[k + "A" + suffix] = "keyA_" + k
        names["Image1" + suffix] = "Image1" + suffix
        if suffix:
            names["ImageA" + suffix] = "ImageA"
        names["imgVD5" + suffix] = "imgVD5"
        names["imgYKT" + suffix] = "imgYKT"
        for k in vd:
            names[k + suffix] = k
        return names

    packs = {
        "res_pc": {**common, **home_small, **home_large, **skinned(""), **skinned("f")},
        "res_tab": {**common, **home_large, **skinned("t")},
    }
    for pack, names in packs.items():
        lines = ['<!DOCTYPE RCC><RCC version="1.0">', f'<qresource prefix="/{pack}">']
        for name in sorted(names):
            lines.append(f'  <file alias="{name}.svg">pictures/{names[name]}.svg</file>')
        lines += ["</qresource>", "</RCC>", ""]
        with open(os.path.join(ROOT, "skins", pack + ".qrc"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines))

    with open(os.path.join(ROOT, "skins", "breeze-glyphs.txt"), "w", encoding="utf-8") as f:
        f.write("# Drawings taken from Debian's breeze-icon-theme (LGPL-3+), recoloured: drawing <- icon\n")
        for file in sorted(breeze_taken):
            f.write(f"{file}.svg <- {breeze_taken[file]}\n")


if __name__ == "__main__":
    main()
