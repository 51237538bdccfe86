#!/usr/bin/env python3
"""Draws every picture of the program as SVG below art/ and writes art/manifest.txt.

The SVG files and the manifest are what the build renders; this script is where they are drawn.
Run it after changing a picture:  python3 art/tools/draw_art.py
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from svgkit import (BROWN, CORAL, DARK, GREEN, ORANGE, PAPER, SAND, TAN, WHITE, YELLOW, Svg,
                    catmull_rom, catmull_samples, circle, cloud, darken, ellipse, f, group, lighten, mix, path,
                    rect, sparkle, star)
from parts import (DISABLED, GREYED_DEEP, HOVER, NORMAL, PRESSED, check_badge, confetti, cup_shape, icon_arrow, icon_camera,
                   icon_eye, icon_gear, icon_head, icon_lock, icon_mic, icon_monitor, icon_pen,
                   icon_speaker, icon_webcam, icon_x, kid_face, pill, round_button, sprite, state_palette,
                   sun_face)

ART = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PICTURES = []


def picture(dest, fw, fh, frames=1, layout="V"):
    """Registers a drawing: dest is the rendered file's path (Res/... goes into the resources)."""
    def wrap(fn):
        PICTURES.append((dest, fw, fh, frames, layout, fn))
        return fn
    return wrap


def four_state(dest, w, h):
    return picture(dest, w, h, 4, "V")


# ================================================================================== buttons with words

WORD_BUTTONS = [
    # file, width, height, palette, words
    ("button_ok_174_84", 174, 84, "yellow", "确定"),
    ("button_cancel_174_84", 174, 84, "cream", "取消"),
    ("button_reg_174_84", 174, 84, "yellow", "注册"),
    ("button_login_174_84", 174, 84, "yellow", "登录"),
    ("button_quit_174_84", 174, 84, "coral", "退出"),
    ("button_no_174_84", 174, 84, "cream", "继续检测"),
    ("button_ok_284_84", 284, 84, "yellow", "确定"),
    ("button_logout", 174, 84, "coral", "退出登录"),
    ("buy_course", 174, 84, "yellow", "购买课程"),
    ("popup_btn_preview", 104, 84, "cream", "预习"),
    ("popup_btn_join", 154, 84, "green", "进入课堂"),
    ("popup_btn_review", 104, 84, "cream", "复习"),
    ("equip_view_system_next", 294, 84, "yellow", "下一步"),
    ("equip_view_camera_yes", 194, 84, "green", "能看到"),
    ("equip_view_camera_no", 194, 84, "coral", "看不到"),
    ("equip_view_speaker_yes", 194, 84, "green", "能听到"),
    ("equip_view_speaker_no", 194, 84, "coral", "听不到"),
]

for _name, _w, _h, _pal, _words in WORD_BUTTONS:
    def _draw(svg, _w=_w, _h=_h, _pal=_pal, _words=_words):
        sprite(svg, _w, _h, 4, lambda s, k: pill(s, _w, _h, k, _pal, _words, size=26 if len(_words) > 3 else 28))
    four_state("Res/%s.png" % _name, _w, _h)(_draw)

WIDE_BUTTONS = [
    ("login_view_login_button", "登 录"),
    ("reg_view_reg_button", "注 册"),
    ("reset_view_reset_button", "重置密码"),
]

for _name, _words in WIDE_BUTTONS:
    def _draw(svg, _words=_words):
        sprite(svg, 360, 60, 4, lambda s, k: pill(s, 360, 60, k, "yellow", _words, size=24, margin=3, top=2, lip=5,
                                                  bottom=5))
    four_state("Res/%s.png" % _name, 360, 60)(_draw)


# ============================================================ buttons whose words the scenes write


@four_state("Res/register_view_get_code.png", 140, 60)
def get_code(svg):
    # The countdown words "获取验证码(30)" are about 135 px wide at their 20 px: the face spans the
    # whole button, with corners small enough to keep its sides straight beside the words.
    sprite(svg, 140, 60, 4, lambda s, k: pill(s, 140, 60, k, "orange", margin=1, top=6, lip=4, bottom=4, r=14,
                                              greyed=GREYED_DEEP))


@four_state("Res/equip_view_speaker_play_sound.png", 140, 30)
def play_sound(svg):
    sprite(svg, 140, 30, 4, lambda s, k: pill(s, 140, 30, k, "yellow", margin=2, top=3, lip=2, bottom=2))


@four_state("Res/equip_view_record_button4.png", 140, 30)
def record_button(svg):
    sprite(svg, 140, 30, 4, lambda s, k: pill(s, 140, 30, k, "green", margin=2, top=3, lip=2, bottom=2,
                                              greyed=GREYED_DEEP))


@four_state("Res/accountInfoView_edit_button.png", 55, 31)
def edit_button(svg):
    def frame(s, k):
        p = state_palette("cream", k)
        border = {NORMAL: "#d9a35a", HOVER: ORANGE, PRESSED: BROWN, DISABLED: "#d6cab5"}[k]
        y = 3 if k == PRESSED else 2
        return group([rect(1.5, y + 1, 52, 26, 13, darken(p["bot"], 0.08)),
                      rect(1.5, y, 52, 26, 13, s.lgrad([(0, p["top"]), (1, p["bot"])]),
                           'stroke="%s" stroke-width="2"' % border)])
    sprite(svg, 55, 31, 4, frame)


@four_state("Res/reg_view_back_login_button.png", 163, 20)
def back_login(svg):
    def frame(s, k):
        parts = []
        arrow_colour = {NORMAL: BROWN, HOVER: WHITE, PRESSED: "#ff0000", DISABLED: "#cdbfa8"}[k]
        if k == HOVER:
            parts.append(rect(0.5, 0.5, 162, 19, 9.5, BROWN, 'opacity="0.85"'))
        elif k == PRESSED:
            parts.append(rect(0.5, 0.5, 162, 19, 9.5, "#ffe27a"))
        parts.append(path("M18 4 L11 10 L18 16", extra='stroke="%s" stroke-width="3" stroke-linecap="round" '
                                                       'stroke-linejoin="round"' % arrow_colour))
        parts.append(s.text(28, 10, 15, "返回登录", arrow_colour, 700, anchor="start"))
        return parts
    sprite(svg, 163, 20, 4, frame)


@four_state("Res/btn_user_agreement.png", 297, 16)
def user_agreement(svg):
    def frame(s, k):
        plain = {NORMAL: "#a07a58", HOVER: "#c26a00", PRESSED: DARK, DISABLED: "#cdbfa8"}[k]
        strong = {NORMAL: BROWN, HOVER: "#e07b00", PRESSED: DARK, DISABLED: "#cdbfa8"}[k]
        deco = ' text-decoration="underline"' if k == HOVER else ""
        t = s.text(148.5, 8, 13, '注册即表示同意<tspan fill="%s"%s>《Vantor用户协议》</tspan>' % (strong, deco),
                   plain, 500)
        return [t]
    sprite(svg, 297, 16, 4, frame)


@four_state("Res/edt_white.png", 260, 40)
def edit_field(svg):
    def frame(s, k):
        fill = {NORMAL: WHITE, HOVER: "#fffaf0", PRESSED: WHITE, DISABLED: "#f3eee5"}[k]
        parts = [rect(0, 0, 260, 40, 8, fill)]
        if k == PRESSED:
            parts.append(rect(4, 37, 252, 3, 1.5, YELLOW))
        elif k == HOVER:
            parts.append(rect(4, 38, 252, 2, 1, "#f6dfa4"))
        return parts
    sprite(svg, 260, 40, 4, frame)


# ====================================================================================== round buttons


@four_state("Res/login_view_close_button.png", 52, 52)
def close_button(svg):
    sprite(svg, 52, 52, 4, lambda s, k: round_button(s, 52, k, "coral", lambda cx, cy, p: icon_x(
        cx, cy, 14, p["text"] if k != DISABLED else WHITE, 4.5)))


@four_state("Res/mainwindow_setting.png", 52, 52)
def setting_button(svg):
    sprite(svg, 52, 52, 4, lambda s, k: round_button(s, 52, k, "cream", lambda cx, cy, p: icon_gear(
        cx, cy, 24, p["text"] if k != DISABLED else "#c2b39a", p["bot"])))


@four_state("Res/mainwindow_close.png", 52, 52)
def main_close_button(svg):
    sprite(svg, 52, 52, 4, lambda s, k: round_button(s, 52, k, "cream", lambda cx, cy, p: icon_x(
        cx, cy, 14, p["text"] if k != DISABLED else "#c2b39a", 4.5)))


@picture("Res/mainwindow_head.png", 52, 52)
def head_button(svg):
    svg.add(group([circle(26, 26, 23, WHITE), kid_face(26, 26, 20.5, bg="#fff1cc", clip=svg.clip(circle(26, 26, 20.5)))],
                  'filter="%s"' % svg.shadow(dy=1.5, blur=1.5, opacity=0.3)))


@four_state("Res/login_view_delete_username.png", 40, 40)
def clear_button(svg):
    def frame(s, k):
        fill = {NORMAL: "#c9b49a", HOVER: "#a8876a", PRESSED: BROWN, DISABLED: "#e6ddd0"}[k]
        return [circle(20, 20, 10, fill), icon_x(20, 20, 7, WHITE, 2.4)]
    sprite(svg, 40, 40, 4, frame)


def eye_button(svg, open_):
    def frame(s, k):
        colour = {NORMAL: "#a8876a", HOVER: BROWN, PRESSED: DARK, DISABLED: "#d6cab5"}[k]
        back = {NORMAL: None, HOVER: "#fdf1d6", PRESSED: "#f6e0b4", DISABLED: None}[k]
        parts = [circle(20, 20, 17, back)] if back else []
        parts.append(icon_eye(20, 20, 28, open_, colour))
        return parts
    sprite(svg, 40, 40, 4, frame)


@four_state("Res/login_view_show_password.png", 40, 40)
def show_password(svg):
    eye_button(svg, True)


@four_state("Res/login_view_hide_password.png", 40, 40)
def hide_password(svg):
    eye_button(svg, False)


# ================================================================================ banners and panels

def top_rounded(w, h, r):
    return "M0 %s Q0 0 %s 0 H%s Q%s 0 %s %s V%s H0 Z" % (f(r), f(r), f(w - r), f(w), f(w), f(r), f(h))


def banner(svg, w, h, r, scallops=True):
    """Yellow header band with rounded top corners and a scalloped lower edge."""
    body_h = h - 18 if scallops else h
    fill = svg.lgrad([(0, "#ffe37a"), (1, YELLOW)])
    parts = [path(top_rounded(w, body_h, r), fill)]
    if scallops:
        n = int(w / 36)
        step = w / float(n)
        for i in range(n):
            parts.append(circle(step * (i + 0.5), body_h - 1, step / 2.0 + 0.5, YELLOW))
        parts.append(path("M%s %s H%s" % (f(step * 0.3), f(body_h - 10), f(w - step * 0.3)),
                          extra='stroke="%s" stroke-width="2" stroke-dasharray="7 6" stroke-linecap="round" '
                                'opacity="0.9"' % WHITE))
    parts.append(path("M%s 6 H%s" % (f(r), f(w - r)), extra='stroke="%s" stroke-width="3" opacity="0.45" '
                                                           'stroke-linecap="round"' % WHITE))
    return parts


def letter_block(x, y, s, letter, colour):
    return group([rect(x, y + 2, s, s, s * 0.2, darken(colour, 0.25)), rect(x, y, s, s, s * 0.2, colour),
                  '<text x="%s" y="%s" font-family="Noto Sans CJK SC" font-size="%s" font-weight="900" '
                  'fill="%s" text-anchor="middle">%s</text>' % (f(x + s / 2.0), f(y + s * 0.78), f(s * 0.72),
                                                                WHITE, letter)])


@picture("Res/login_view_title.png", 580, 100)
def login_title(svg):
    svg.add(group(banner(svg, 580, 100, 20)))
    svg.add(sun_face(62, 44, 17, rot=8))
    svg.add(letter_block(462, 26, 26, "A", CORAL))
    svg.add(letter_block(494, 34, 26, "B", GREEN))
    svg.add(letter_block(526, 22, 26, "C", "#4fb3e8"))
    svg.add(group(confetti(3, 580, 70, 7, [WHITE], avoid=[(120, 0, 330, 80), (30, 10, 70, 70), (450, 10, 110, 60)],
                           smin=4, smax=7)))


@picture("Res/accountInfo_edit_view_title.png", 580, 100)
def edit_title(svg):
    svg.add(group(banner(svg, 580, 100, 20)))
    svg.add(group([icon_pen(66, 44, 44, WHITE)], 'transform="rotate(8 66 44)"'))
    svg.add(group([star(500, 38, 15, WHITE, ratio=0.5), star(532, 56, 9, "#fff3b0"), star(470, 60, 7, "#fff3b0")]))
    svg.add(group(confetti(5, 580, 70, 6, [WHITE], avoid=[(110, 0, 350, 80), (30, 10, 70, 70), (450, 10, 110, 60)],
                           smin=4, smax=7)))


@picture("Res/equip_view_title.png", 740, 60)
def equip_title(svg):
    svg.add(group(banner(svg, 740, 60, 20, scallops=False)))
    svg.add(path("M14 52 H726", extra='stroke="%s" stroke-width="2" stroke-dasharray="7 6" stroke-linecap="round" '
                                      'opacity="0.9"' % WHITE))
    svg.add(group([icon_monitor(190, 30, 22, "#e0a500", WHITE), icon_webcam(226, 30, 22, "#e0a500", WHITE),
                   icon_speaker(262, 30, 22, "#e0a500"), icon_mic(296, 29, 22, "#e0a500")], 'opacity="0.75"'))
    svg.add(group(confetti(8, 740, 46, 9, [WHITE, "#fff3b0"], avoid=[(0, 0, 320, 60), (640, 0, 100, 60)],
                           smin=4, smax=8)))


def stitched_card(svg, w, h, r, fill_top=PAPER, fill_bottom="#fff1d6", margin=0):
    return [rect(margin, margin, w - 2 * margin, h - 2 * margin, r,
                 svg.lgrad([(0, fill_top), (1, fill_bottom)]), 'stroke="#efd6a6" stroke-width="3"'),
            rect(margin + 10, margin + 10, w - 2 * margin - 20, h - 2 * margin - 20, max(4, r - 8), "none",
                 'stroke="#e7c98e" stroke-width="2" stroke-dasharray="8 6" stroke-linecap="round"')]


@picture("Res/preview_popup_bg.png", 450, 300)
def popup_bg(svg):
    svg.add(group(stitched_card(svg, 450, 300, 20)))
    svg.add(group([star(34, 34, 10, YELLOW, "#f0b400", 1.5), star(416, 34, 10, YELLOW, "#f0b400", 1.5),
                   sparkle(56, 24, 5, "#ffcf4a"), sparkle(394, 24, 5, "#ffcf4a")]))
    hill = "M12 282 Q70 246 140 270 T290 266 T438 260 V276 Q438 288 426 288 H24 Q12 288 12 276 Z"
    svg.add(path(hill, "#f6e2b4", 'opacity="0.8"'))


@picture("Res/buy_course_bg.png", 460, 450)
def buy_bg(svg):
    svg.add(group(stitched_card(svg, 460, 450, 20)))
    n = 9
    flags = []
    colours = [YELLOW, CORAL, GREEN, "#4fb3e8"]
    for i in range(n):
        x = 40 + i * (380.0 / (n - 1))
        y = 26 + 10 * math.sin(math.pi * i / (n - 1))
        flags.append('<polygon points="%s,%s %s,%s %s,%s" fill="%s"/>' % (
            f(x - 12), f(y), f(x + 12), f(y), f(x), f(y + 22), colours[i % 4]))
    svg.add(path("M28 24 Q230 48 432 24", extra='stroke="%s" stroke-width="2"' % BROWN))
    svg.add(group(flags))
    svg.add(group([star(34, 420, 9, YELLOW, "#f0b400", 1.5), star(426, 420, 9, YELLOW, "#f0b400", 1.5)]))


@picture("Res/accountInfoView_bg.png", 460, 580)
def account_info_bg(svg):
    svg.add(group(stitched_card(svg, 460, 580, 20)))
    clip = svg.clip(rect(0, 0, 460, 580, 20))
    rays = []
    for i in range(16):
        a0 = math.radians(i * 22.5)
        a1 = math.radians(i * 22.5 + 11.25)
        rays.append('<polygon points="230,20 %s,%s %s,%s" fill="%s" opacity="0.22"/>' % (
            f(230 + 600 * math.cos(a0)), f(20 + 600 * math.sin(a0)), f(230 + 600 * math.cos(a1)),
            f(20 + 600 * math.sin(a1)), WHITE))
    head = path("M0 0 H460 V126 Q345 166 230 150 Q115 134 0 162 Z", svg.lgrad([(0, "#ffe37a"), (1, YELLOW)]))
    svg.add(group([head, group(rays, 'clip-path="%s"' % svg.clip(
        path("M0 0 H460 V126 Q345 166 230 150 Q115 134 0 162 Z")))], 'clip-path="%s"' % clip))
    svg.add(group(confetti(11, 460, 125, 10, [WHITE, "#fff3b0"], avoid=[(150, 0, 160, 170)], smin=5, smax=9)))
    svg.add(cloud(62, 112, 20, WHITE, 'opacity="0.9"'))
    svg.add(cloud(396, 100, 17, WHITE, 'opacity="0.9"'))


@picture("Res/login_bg_shadow.png", 598, 498)
def login_shadow(svg):
    svg.add(rect(9, 8, 580, 478, 20, "#7e4825", 'opacity="0.38" filter="%s"' % svg.blur(5)))


@picture("Res/update_bg_wnd.png", 560, 300)
def update_bg(svg):
    svg.add(rect(10, 8, 540, 280, 24, PAPER, 'filter="%s"' % svg.shadow(dy=3, blur=4, opacity=0.35)))
    svg.add(group(stitched_card(svg, 540, 280, 24), 'transform="translate(10 8)"'))
    svg.add(cloud(100, 270, 30, "#fbe8c0"))
    svg.add(cloud(470, 272, 26, "#fbe8c0"))
    svg.add(group(confetti(17, 560, 180, 9, [YELLOW, "#ffcf4a", CORAL], avoid=[(170, 90, 340, 60), (40, 40, 120, 170)],
                           smin=5, smax=9), 'transform="translate(0 20)"'))
    # a little rocket taking off
    r = [path("M90 186 Q80 210 96 232 Q112 210 102 186 Z", svg.lgrad([(0, "#ffcf4a"), (1, CORAL)])),
         path("M72 150 L56 184 L78 178 Z", CORAL), path("M120 150 L136 184 L114 178 Z", CORAL),
         path("M96 60 C130 86 130 150 116 186 H76 C62 150 62 86 96 60 Z", svg.lgrad([(0, WHITE), (1, "#f1e2c4")], 0, 0, 1, 0),
              'stroke="%s" stroke-width="3"' % BROWN),
         path("M96 60 C108 69 115 80 118 92 H74 C77 80 84 69 96 60 Z", CORAL),
         circle(96, 122, 15, "#4fb3e8", 'stroke="%s" stroke-width="4"' % BROWN),
         circle(91, 117, 5, WHITE, 'opacity="0.8"')]
    svg.add(group(r, 'transform="rotate(18 96 150)"'))


@picture("Res/login_bkg.png", 1440, 810)
def login_background(svg):
    # The top 60 pixels stay clear so the dimmed tool bar shows through.
    sky = svg.lgrad([(0, "#fff3cd"), (0.55, "#ffe2a8"), (1, "#ffd58c")])
    svg.add(rect(0, 60, 1440, 750, 0, sky))
    svg.add(circle(180, 210, 120, "#fff6d8", 'opacity="0.6"'))
    svg.add(sun_face(180, 210, 58, rot=6))
    for cx, cy, s in [(420, 160, 40), (1120, 170, 48), (1330, 290, 30), (300, 380, 26), (1210, 420, 24)]:
        svg.add(cloud(cx, cy, s, WHITE, 'opacity="0.95"'))
    hills_back = "M0 600 Q180 520 360 590 T720 580 T1080 570 T1440 560 V810 H0 Z"
    hills_front = "M0 690 Q240 620 480 680 T960 670 T1440 650 V810 H0 Z"
    svg.add(path(hills_back, "#cfe3a0"))
    svg.add(path(hills_front, "#a9d37a"))
    svg.add(path("M0 760 Q360 720 720 756 T1440 740 V810 H0 Z", "#93c766"))
    trees = [(110, 640, 1.0), (250, 600, 0.8), (1240, 600, 0.9), (1350, 640, 1.1), (1060, 650, 0.7)]
    for x, y, k in trees:
        svg.add(group([rect(x - 6 * k, y - 8 * k, 12 * k, 50 * k, 4 * k, "#9a6a3f"),
                       circle(x, y - 30 * k, 34 * k, "#7cc152"), circle(x - 20 * k, y - 14 * k, 22 * k, "#6db447"),
                       circle(x + 20 * k, y - 16 * k, 24 * k, "#86c95c"),
                       circle(x - 10 * k, y - 44 * k, 10 * k, "#a3da7c")]))
    for x, y, c in [(60, 770, "#ff8a80"), (340, 740, "#ffd54f"), (620, 780, "#ffffff"), (900, 760, "#ff8a80"),
                    (1180, 780, "#ffd54f"), (1400, 760, WHITE), (520, 720, WHITE), (1000, 724, "#ffd54f")]:
        petals = [circle(x + 7 * math.cos(math.radians(a)), y + 7 * math.sin(math.radians(a)), 5, c)
                  for a in range(0, 360, 72)]
        svg.add(group(petals + [circle(x, y, 4, "#f9a825")]))
    # balloons with letters on the right
    for x, y, c, ch in [(1230, 300, CORAL, "A"), (1300, 250, "#4fb3e8", "B"), (1365, 320, GREEN, "C")]:
        svg.add(path("M%s %s Q%s %s %s %s" % (f(x), f(y + 44), f(x - 12), f(y + 90), f(x + 4), f(y + 140)),
                     extra='stroke="%s" stroke-width="2"' % BROWN))
        svg.add(ellipse(x, y, 34, 42, c))
        svg.add(ellipse(x - 11, y - 16, 8, 13, WHITE, 'opacity="0.45"'))
        svg.add('<polygon points="%s,%s %s,%s %s,%s" fill="%s"/>' % (f(x - 6), f(y + 48), f(x + 6), f(y + 48), f(x),
                                                                     f(y + 40), darken(c, 0.15)))
        svg.add(svg.text(x, y + 2, 34, ch, WHITE, 900))
    # bunting along the top edge
    flags = []
    colours = [YELLOW, CORAL, GREEN, "#4fb3e8", "#ba8be0"]
    n = 30
    for i in range(n):
        x = 24 + i * (1392.0 / (n - 1))
        t = (x % 144.0) / 144.0
        y = 59 + 64 * t * (1 - t)
        flags.append('<polygon points="%s,%s %s,%s %s,%s" fill="%s" stroke="%s" stroke-width="1"/>' % (
            f(x - 16), f(y), f(x + 16), f(y), f(x), f(y + 30), colours[i % 5], darken(colours[i % 5], 0.15)))
    line = "M0 60 " + " ".join("Q%s %s %s 60" % (f(72 + 144 * j * 1.0), f(92), f(144 * (j + 1))) for j in range(10))
    svg.add(path(line, extra='stroke="%s" stroke-width="2"' % BROWN))
    svg.add(group(flags))
    svg.add(group(confetti(23, 1440, 500, 26, [WHITE, "#fff0b0", "#ffcf4a"], avoid=[(420, 150, 600, 510)],
                           smin=5, smax=11), 'transform="translate(0 110)"'))


# ===================================================================================== small pieces

@picture("Res/logo.png", 160, 30)
def logo(svg):
    svg.add(circle(15, 15, 13.5, WHITE))
    svg.add(sun_face(15, 15, 8.2, rot=0))
    svg.add('<text x="34" y="23.5" font-family="Noto Sans CJK SC" font-size="22" font-weight="900" fill="%s" '
            'stroke="%s" stroke-width="4" stroke-linejoin="round" paint-order="stroke" letter-spacing="0.5">'
            'Vantor</text>' % (BROWN, WHITE))
    svg.add(star(128, 9, 5.5, WHITE, ratio=0.5))
    svg.add(star(139, 18, 3.5, WHITE, ratio=0.5))


@picture("Res/main_windowmask.png", 1440, 810)
def window_mask(svg):
    # Black pixels are the window's visible region: the scene with rounded corners.
    svg.add(rect(0, 0, 1440, 810, 0, WHITE))
    svg.add(rect(0, 0, 1440, 810, 12, "#000000", 'shape-rendering="crispEdges"'))


@picture("Res/default_head_img.png", 106, 106)
def head_img(svg):
    svg.add(kid_face(53, 53, 53, clip=svg.clip(circle(53, 53, 53))))


@picture("Res/default_head_img160.png", 160, 160)
def head_img160(svg):
    svg.add(kid_face(80, 80, 80, bg="#ffe6a8", clip=svg.clip(circle(80, 80, 80))))


@picture("Res/accountInfo_head_bottom.png", 106, 106)
def head_mask(svg):
    svg.add(circle(53, 53, 53, WHITE))


@picture("Res/accountInfo_head_cover.png", 106, 106)
def head_cover(svg):
    svg.add(circle(53, 53, 50, "none", 'stroke="%s" stroke-width="6"' % WHITE))
    svg.add(circle(53, 53, 52, "none", 'stroke="%s" stroke-width="2"' % YELLOW))
    svg.add(group([circle(88, 88, 13, YELLOW, 'stroke="%s" stroke-width="3"' % WHITE), star(88, 88.5, 8, WHITE)]))


@picture("Res/slider_bg.png", 140, 4)
def slider_bg(svg):
    svg.add(rect(0, 0, 140, 4, 2, "#dfcaa4"))


@picture("Res/slider_val.png", 140, 4)
def slider_val(svg):
    svg.add(rect(0, 0, 140, 4, 2, svg.lgrad([(0, "#ffc45c"), (1, ORANGE)], 0, 0, 1, 0)))


@picture("Res/slider_button.png", 18, 18)
def slider_button(svg):
    svg.add(circle(9, 8.5, 7, WHITE, 'stroke="%s" stroke-width="2.5" filter="%s"' % (
        ORANGE, svg.shadow(dy=0.8, blur=0.8, opacity=0.35))))
    svg.add(circle(9, 8.5, 2.5, ORANGE))


def meter(svg, fill, lit):
    n = 16
    step = 160.0 / n
    for i in range(n):
        svg.add(rect(i * step + 1, 2, step - 2, 14, 3, fill(i) if lit else "#d8bf96"))


@picture("Res/volume_bkg.png", 160, 18)
def volume_bkg(svg):
    meter(svg, None, False)


@picture("Res/volume_indicator.png", 160, 18)
def volume_indicator(svg):
    meter(svg, lambda i: mix("#9be36f", "#3fa52c", i / 15.0), True)


@picture("Res/equip_view_speaker_icon.png", 24, 24)
def speaker_icon(svg):
    svg.add(icon_speaker(12, 12, 22, BROWN))


@picture("Res/loading/sprite_loading.png", 260, 240, 5, "H")
def loading(svg):
    halo = svg.rgrad([(0, "#fff3b0", 0.6), (0.6, "#ffe066", 0.25), (1, "#ffe066", 0)])
    for k in range(5):
        lift = 14 * math.sin(math.pi * k / 5.0)
        cx = 130 + 260 * k
        cy = 108 - lift
        parts = [ellipse(cx, 212, 46 - lift * 1.2, 9 - lift * 0.2, "#000000", 'opacity="%s"' % f(0.28 - lift * 0.008)),
                 circle(cx, cy, 92, halo),
                 sun_face(cx, cy, 54, rays=10, rot=-90 + 7.2 * k)]
        for j in range(5):
            on = j == k
            parts.append(circle(cx - 36 + 18 * j, 232, 6 if on else 4, YELLOW if on else WHITE,
                                'opacity="%s"' % ("1" if on else "0.7")))
        for j, (dx, dy) in enumerate([(-92, -58), (88, -70), (96, 30), (-100, 26)]):
            tw = 4 + 4 * abs(math.sin(math.pi * (k + j) / 5.0))
            parts.append(sparkle(cx + dx, cy + dy, tw + 3, "#fff6c8"))
        svg.add(group(parts))


# ============================================================================ equipment check tabs

TABS = [
    ("system", "系统", lambda cx, cy, c: icon_monitor(cx, cy, 40, c, "#9fd8f0")),
    ("camera", "摄像头", lambda cx, cy, c: icon_webcam(cx, cy, 40, c, "#9fd8f0")),
    ("speaker", "扬声器", lambda cx, cy, c: icon_speaker(cx, cy, 40, c)),
    ("mic", "麦克风", lambda cx, cy, c: group([rect(cx - 9, cy - 20, 18, 28, 9, c),
                                              path("M%s %s Q%s %s %s %s M%s %s V%s M%s %s H%s" % (
                                                  f(cx - 15), f(cy - 4), f(cx), f(cy + 24), f(cx + 15), f(cy - 4),
                                                  f(cx), f(cy + 11), f(cy + 19), f(cx - 9), f(cy + 20), f(cx + 9)),
                                                   extra='stroke="%s" stroke-width="4" stroke-linecap="round"'
                                                   % c)])),
]


def tab_frame(svg, state, draw_icon, label, badge):
    fill = {NORMAL: SAND, HOVER: "#f8e3c0", PRESSED: "#fff6e0", DISABLED: "#ece5d8"}[state]
    ink = {NORMAL: BROWN, HOVER: BROWN, PRESSED: BROWN, DISABLED: "#bcae96"}[state]
    parts = [rect(6, 4, 128, 92, 16, fill)]
    if state == PRESSED:
        parts.append(rect(6, 4, 128, 92, 16, "none", 'stroke="%s" stroke-width="3"' % YELLOW))
        parts.append(rect(6, 26, 6, 48, 3, ORANGE))
    elif state == HOVER:
        parts.append(rect(6, 4, 128, 92, 16, "none", 'stroke="%s" stroke-width="2"' % "#f3c77a"))
    parts.append(draw_icon(70, 38, ink))
    parts.append(svg.text(70, 76, 17, label, ink, 700))
    if badge is not None and state != DISABLED:
        parts.append(check_badge(112, 22, 10, badge))
    return parts


for _key, _label, _icon in TABS:
    _states = [("ok", True), ("unchecked", None)] if _key == "system" else [("ok", True), ("err", False),
                                                                              ("unchecked", None)]
    for _state, _badge in _states:
        def _draw(svg, _icon=_icon, _label=_label, _badge=_badge):
            sprite(svg, 140, 100, 4, lambda s, k: tab_frame(s, k, _icon, _label, _badge))
        four_state("Res/equip_view_%s_button_%s.png" % (_key, _state), 140, 100)(_draw)


# ====================================================================================== video tiles

TILE_DISC = "#6b3c1f"


def tile_disc(svg, s, inner, on=True):
    return [circle(s / 2.0, s / 2.0, s / 2.0, TILE_DISC), circle(s / 2.0, s / 2.0, s / 2.0 - 1.2, "none",
                                                              'stroke="%s" stroke-width="1.2" opacity="0.35"'
                                                              % WHITE)] + inner


def slash(s, colour="#ff6b57"):
    return path("M%s %s L%s %s" % (f(s * 0.24), f(s * 0.24), f(s * 0.76), f(s * 0.76)),
                extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (colour, f(s * 0.12)))


def audio_icon(svg, level, disabled=False):
    s = 26
    parts = tile_disc(svg, s, [icon_mic(11 if disabled else 10, 13, 15, WHITE if not disabled else "#c8b7a4")])
    if disabled:
        parts.append(slash(s))
        return parts
    for i in range(3):
        lit = i < level
        x = 16.8 + i * 3.1
        h = 4.5 + i * 3
        parts.append(rect(x - 0.9, 13 + 5 - h, 1.8, h, 0.9, "#8be35f" if lit else WHITE,
                          'opacity="%s"' % ("1" if lit else "0.35")))
    return parts


for _lvl in range(3):
    picture("Res/ClassViedoView/audio%d.png" % _lvl, 26, 26)(
        lambda svg, _lvl=_lvl: svg.add(group(audio_icon(svg, _lvl))))
picture("Res/ClassViedoView/audioDisable.png", 26, 26)(lambda svg: svg.add(group(audio_icon(svg, 0, True))))
picture("Res/ClassViedoView/pen.png", 26, 26)(
    lambda svg: svg.add(group(tile_disc(svg, 26, [icon_pen(13, 13, 15, WHITE)]))))
picture("Res/ClassViedoView/penDisable.png", 26, 26)(
    lambda svg: svg.add(group(tile_disc(svg, 26, [icon_pen(13, 13, 15, "#c8b7a4"), slash(26)]))))
picture("Res/ClassViedoView/video.png", 26, 26)(
    lambda svg: svg.add(group(tile_disc(svg, 26, [icon_camera(13, 13, 15, WHITE)]))))
picture("Res/ClassViedoView/videoDisable.png", 26, 26)(
    lambda svg: svg.add(group(tile_disc(svg, 26, [icon_camera(13, 13, 15, "#c8b7a4"), slash(26)]))))


@picture("Res/ClassViedoView/trophy.png", 42, 42)
def tile_trophy(svg):
    svg.add(group(tile_disc(svg, 42, [cup_shape(18, 9, 22, with_star=False)])))


@picture("Res/ClassViedoView/nameBg.png", 72, 26)
def tile_name(svg):
    svg.add(rect(0, 0, 72, 26, 13, TILE_DISC))
    svg.add(rect(1, 1, 70, 24, 12, "none", 'stroke="%s" stroke-width="1.2" opacity="0.35"' % WHITE))


@picture("Res/ClassViedoView/bg.png", 260, 160)
def tile_overlay(svg):
    svg.add(rect(0, 0, 260, 160, 0, TILE_DISC))


@picture("Res/ClassViedoView/icon.png", 260, 160)
def tile_placeholder(svg):
    svg.add(rect(0, 0, 260, 160, 0, svg.lgrad([(0, "#fff1cc"), (1, "#f7d99a")])))
    svg.add(group(confetti(31, 260, 160, 12, [WHITE, "#ffe58a"], avoid=[(80, 20, 100, 130)], smin=4, smax=8)))
    svg.add(circle(130, 76, 44, "#fff8e6", 'stroke="%s" stroke-width="4"' % WHITE))
    svg.add(group([icon_head(130, 80, 62, "#d8a865")], 'clip-path="%s"' % svg.clip(circle(130, 76, 42))))
    svg.add(path("M0 148 Q65 134 130 146 T260 142 V160 H0 Z", "#f0cb82", 'opacity="0.8"'))


# ========================================================================================== trophies

def gold(svg):
    return svg.lgrad([(0, "#fff07a"), (0.45, "#ffd23f"), (1, "#f5a300")], 0, 0, 1, 1)


@picture("Res/winCup.png", 175, 192)
def win_cup(svg):
    svg.add(ellipse(87.5, 184, 60, 6, "#000000", 'opacity="0.18"'))
    svg.add(group([cup_shape(87.5, 14, 160, body=gold(svg), shade="#e09400", rim="#fff6c0", base=BROWN)],
                  'filter="%s"' % svg.shadow(dy=3, blur=3, opacity=0.3)))
    svg.add(rect(57, 158, 61, 14, 4, "none", 'stroke="%s" stroke-width="2" opacity="0.5"' % YELLOW))
    svg.add(sparkle(40, 30, 10, WHITE))
    svg.add(sparkle(140, 64, 7, WHITE))


@picture("Res/winCup_light.png", 373, 373)
def win_light(svg):
    glow = svg.rgrad([(0, "#fff6b0", 0.95), (0.35, "#ffe066", 0.55), (1, "#ffd23f", 0)])
    rays = []
    for i in range(18):
        a0 = math.radians(i * 20 - 4)
        a1 = math.radians(i * 20 + 4)
        rays.append('<polygon points="186.5,186.5 %s,%s %s,%s" fill="%s"/>' % (
            f(186.5 + 190 * math.cos(a0)), f(186.5 + 190 * math.sin(a0)), f(186.5 + 190 * math.cos(a1)),
            f(186.5 + 190 * math.sin(a1)), glow))
    svg.add(group(rays))
    svg.add(circle(186.5, 186.5, 110, glow))


def star_ring(svg, w, h, rmin, rmax, n, seed, sizes):
    rnd = random.Random(seed)
    cx, cy = w / 2.0, h / 2.0
    out = []
    for i in range(n):
        a = math.radians(i * 360.0 / n + rnd.uniform(-8, 8))
        r = rnd.uniform(rmin, rmax)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        s = rnd.uniform(*sizes)
        c = rnd.choice(["#ffe066", "#fff6c8", WHITE, "#ffb74d"])
        if i % 3 == 0:
            out.append(sparkle(x, y, s * 1.3, c))
        else:
            out.append(star(x, y, s, c, darken(c, 0.12), 1.5, rot=rnd.uniform(-100, -80)))
    return out


@picture("Res/winCup_star1.png", 373, 372)
def win_star1(svg):
    svg.add(group(star_ring(svg, 373, 372, 120, 165, 12, 41, (9, 16))))


@picture("Res/winCup_star2.png", 465, 464)
def win_star2(svg):
    svg.add(group(star_ring(svg, 465, 464, 175, 218, 18, 43, (7, 14))))
    svg.add(group(confetti(47, 465, 464, 16, ["#ff8a80", "#81d4fa", "#aed581", "#ffe066"],
                           avoid=[(80, 80, 305, 304)], smin=3, smax=6)))


@picture("Res/winCupBG.png", 42, 42)
def win_badge(svg):
    svg.add(circle(21, 21, 20, TILE_DISC, 'stroke="%s" stroke-width="2"' % YELLOW))
    svg.add(circle(21, 21, 16.5, "none", 'stroke="%s" stroke-width="1" opacity="0.3"' % WHITE))


@picture("Res/winCupIcon.png", 24, 22)
def win_icon(svg):
    svg.add(cup_shape(12, 1.5, 19.5, body=gold(svg), shade="#e09400", rim="#fff6c0", base="#b0703c",
                      with_star=False))


# ======================================================================================== lesson map

LESSON_POINTS = [
    (580, 50), (220, 80), (60, 340), (680, 360), (460, 650), (80, 760), (680, 920), (310, 990),
    (530, 1280), (90, 1330), (210, 1600), (660, 1590), (460, 1900), (90, 2000), (670, 2150), (300, 2230),
    (180, 2520), (530, 2570), (660, 2840), (80, 2810), (460, 3130), (90, 3230), (680, 3340), (320, 3450),
    (580, 3770), (220, 3810), (70, 4070), (640, 4070), (430, 4390), (60, 4490), (310, 4700), (670, 4640),
]
MAP_W, MAP_H = 1120, 4960
STYLE = "Res/ClassStyle/1-1/"

PHASES = [
    # style, title, card colour, icon drawer
    ("1-0", "第一阶段", "#7cc152"),
    ("1-1", "第二阶段", "#ffb300"),
    ("1-2", "第三阶段", "#4fb3e8"),
    ("1-3", "第四阶段", "#ba7fe0"),
]


def phase_icon(style, cx, cy, r):
    if style == "1-0":   # a sprout
        return group([path("M%s %s V%s" % (f(cx), f(cy + r * 0.55), f(cy - r * 0.1)),
                           extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (WHITE, f(r * 0.14))),
                      path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
                          f(cx), f(cy), f(cx - r * 0.2), f(cy - r * 0.6), f(cx - r * 0.62), f(cy - r * 0.42),
                          f(cx - r * 0.58), f(cy + r * 0.08), f(cx), f(cy)), WHITE),
                      path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
                          f(cx), f(cy - r * 0.12), f(cx + r * 0.2), f(cy - r * 0.78), f(cx + r * 0.66),
                          f(cy - r * 0.6), f(cx + r * 0.6), f(cy - r * 0.05), f(cx), f(cy - r * 0.12)), WHITE),
                      ellipse(cx, cy + r * 0.6, r * 0.42, r * 0.12, WHITE, 'opacity="0.7"')])
    if style == "1-1":   # a flower
        petals = [ellipse(cx + r * 0.36 * math.cos(math.radians(a)), cy + r * 0.36 * math.sin(math.radians(a)),
                          r * 0.3, r * 0.2, WHITE, 'transform="rotate(%d %s %s)"' % (
                              a, f(cx + r * 0.36 * math.cos(math.radians(a))),
                              f(cy + r * 0.36 * math.sin(math.radians(a)))))
                  for a in range(0, 360, 60)]
        return group(petals + [circle(cx, cy, r * 0.22, "#ff8a65")])
    if style == "1-2":   # a balloon
        return group([ellipse(cx, cy - r * 0.12, r * 0.42, r * 0.5, WHITE),
                      path("M%s %s Q%s %s %s %s" % (f(cx), f(cy + r * 0.38), f(cx - r * 0.15), f(cy + r * 0.6),
                                                   f(cx + r * 0.05), f(cy + r * 0.78)),
                           extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (WHITE, f(r * 0.07))),
                      ellipse(cx - r * 0.14, cy - r * 0.3, r * 0.1, r * 0.16, "#4fb3e8", 'opacity="0.5"')])
    # a crown
    return group([path("M%s %s L%s %s L%s %s L%s %s L%s %s L%s %s L%s %s Z" % (
        f(cx - r * 0.6), f(cy + r * 0.35), f(cx - r * 0.68), f(cy - r * 0.35), f(cx - r * 0.28), f(cy - r * 0.02),
        f(cx), f(cy - r * 0.55), f(cx + r * 0.28), f(cy - r * 0.02), f(cx + r * 0.68), f(cy - r * 0.35),
        f(cx + r * 0.6), f(cy + r * 0.35)), WHITE, 'stroke="%s" stroke-width="%s" stroke-linejoin="round"'
        % (WHITE, f(r * 0.08))),
        circle(cx, cy + r * 0.12, r * 0.1, "#ba7fe0"), rect(cx - r * 0.6, cy + r * 0.42, r * 1.2, r * 0.14, r * 0.05,
                                                          WHITE)])


def phase_card(svg, state, style, title, colour):
    base = colour if state != DISABLED else "#cbbfa9"
    card = {NORMAL: lighten(colour, 0.8), HOVER: lighten(colour, 0.88), PRESSED: lighten(colour, 0.7),
            DISABLED: "#efe9de"}[state]
    ink = darken(base, 0.35) if state != DISABLED else "#ab9d86"
    parts = [rect(8, 10, 184, 154, 22, darken(base, 0.1), 'opacity="0.55"'),
             rect(8, 6, 184, 154, 22, card, 'stroke="%s" stroke-width="%s"' % (
                 YELLOW if state == PRESSED else WHITE, "5" if state == PRESSED else "3"))]
    if state == PRESSED:
        parts.append(star(178, 18, 13, YELLOW, "#f0a500", 2))
    parts.append(circle(52, 58, 33, base, 'stroke="%s" stroke-width="3"' % WHITE))
    parts.append(phase_icon(style, 52, 58, 30))
    parts.append(svg.text(130, 48, 20, title[:2], ink, 900))
    parts.append(svg.text(130, 74, 20, title[2:], ink, 900))
    parts.append(rect(56, 106, 88, 24, 12, WHITE, 'stroke="%s" stroke-width="2"' % lighten(base, 0.3)))
    parts.append(group([star(40, 118, 7, lighten(base, 0.2)), star(160, 118, 7, lighten(base, 0.2))]))
    return parts


for _style, _title, _colour in PHASES:
    def _draw(svg, _style=_style, _title=_title, _colour=_colour):
        sprite(svg, 200, 170, 4, lambda s, k: phase_card(s, k, _style, _title, _colour))
    four_state("Res/ClassStyle/%s/lessonicon.png" % _style, 200, 170)(_draw)


@four_state(STYLE + "lessonbtn.png", 108, 108)
def lesson_button(svg):
    def frame(s, k):
        faces = {NORMAL: ("#fffbe8", "#ffd75a"), HOVER: ("#ffffff", "#ffe27a"), PRESSED: ("#ffe9a0", "#f5b800"),
                 DISABLED: ("#f1ece3", "#d9cfbf")}
        top, bot = faces[k]
        ring = {NORMAL: BROWN, HOVER: ORANGE, PRESSED: DARK, DISABLED: "#bcae96"}[k]
        sink = 2 if k == PRESSED else 0
        parts = [circle(54, 56, 47, darken(bot, 0.25), 'filter="%s"' % s.shadow(dy=2, blur=2, opacity=0.35)),
                 circle(54, 52 + sink, 47, WHITE, 'stroke="%s" stroke-width="3"' % ring),
                 circle(54, 52 + sink, 40, s.lgrad([(0, top), (1, bot)])),
                 ellipse(54, 30 + sink, 24, 9, WHITE, 'opacity="0.55"')]
        if k == HOVER:
            parts.insert(0, circle(54, 54, 53, "#fff3b0", 'opacity="0.8"'))
        return parts
    sprite(svg, 108, 108, 4, frame)


for _n in range(1, 33):
    picture(STYLE + "%d.png" % _n, 108, 108)(
        lambda svg, _n=_n: svg.add('<text x="54" y="69" font-family="Noto Sans CJK SC" font-size="44" '
                                   'font-weight="900" fill="%s" stroke="%s" stroke-width="6" '
                                   'stroke-linejoin="round" paint-order="stroke" text-anchor="middle">%d</text>'
                                   % (BROWN, WHITE, _n)))


@picture(STYLE + "lessonlock.png", 108, 108)
def lesson_lock(svg):
    svg.add(circle(54, 52, 44, "#a8957c", 'opacity="0.92"'))
    svg.add(circle(54, 52, 44, "none", 'stroke="%s" stroke-width="2" opacity="0.5"' % WHITE))
    svg.add(icon_lock(54, 50, 44, WHITE))


def lesson_label(svg, h, accent=False):
    border = "#f0a500" if accent else "#e2b873"
    parts = [rect(6, 6, 216, h - 12, 20, darken(SAND, 0.15), 'opacity="0.6"'),
             rect(6, 3, 216, h - 12, 20, svg.lgrad([(0, PAPER), (1, "#fff1d2")]),
                  'stroke="%s" stroke-width="%s"' % (border, "4" if accent else "3"))]
    if accent:
        parts.append(group([sparkle(22, 20, 7, YELLOW), sparkle(206, 20, 7, YELLOW)]))
    else:
        parts.append(group([star(22, 20, 6, "#f6d27a"), star(206, 20, 6, "#f6d27a")]))
    return parts


picture(STYLE + "lessoncontent1.png", 228, 88)(lambda svg: svg.add(group(lesson_label(svg, 88))))
picture(STYLE + "lessoncontent2.png", 228, 108)(lambda svg: svg.add(group(lesson_label(svg, 108))))
picture(STYLE + "lessoncontent3.png", 228, 128)(lambda svg: svg.add(group(lesson_label(svg, 128, True))))


@picture(STYLE + "lessontimer.png", 106, 24)
def lesson_timer(svg):
    for i in range(3):
        svg.add(rect(i * 38 + 1, 1, 28, 22, 7, WHITE, 'stroke="%s" stroke-width="2"' % "#e2b873"))
    for x in (34, 72):
        svg.add(circle(x, 8, 2.2, BROWN))
        svg.add(circle(x, 16, 2.2, BROWN))


@four_state(STYLE + "lessonenterbtn.png", 128, 48)
def lesson_enter(svg):
    sprite(svg, 128, 48, 4, lambda s, k: pill(s, 128, 48, k, "green", "进入课堂", size=18, margin=4, top=3, lip=4,
                                              bottom=6))


for _name, _up in (("move_top", True), ("move_bottom", False)):
    def _draw(svg, _up=_up):
        sprite(svg, 74, 74, 4, lambda s, k: round_button(s, 74, k, "yellow", lambda cx, cy, p: icon_arrow(
            cx, cy, 28, _up, BROWN if k != DISABLED else "#bcae96"), margin=5, lip=4))
    four_state(STYLE + "%s.png" % _name, 74, 74)(_draw)


def tree(x, y, k, crown="#7cc152", dark="#6db447", light="#a3da7c"):
    return group([ellipse(x, y + 4 * k, 26 * k, 7 * k, "#000000", 'opacity="0.1"'),
                  rect(x - 5 * k, y - 26 * k, 10 * k, 30 * k, 4 * k, "#9a6a3f"),
                  circle(x, y - 44 * k, 28 * k, crown), circle(x - 17 * k, y - 30 * k, 18 * k, dark),
                  circle(x + 17 * k, y - 32 * k, 19 * k, lighten(crown, 0.1)), circle(x - 8 * k, y - 56 * k, 9 * k, light)])


def flower(x, y, k, colour):
    petals = [circle(x + 6 * k * math.cos(math.radians(a)), y + 6 * k * math.sin(math.radians(a)), 4.5 * k, colour)
              for a in range(0, 360, 72)]
    return group(petals + [circle(x, y, 3.5 * k, "#f9a825")])


def bush(x, y, k, colour="#86c95c"):
    return group([circle(x - 14 * k, y, 14 * k, darken(colour, 0.08)), circle(x + 14 * k, y, 13 * k, darken(colour, 0.05)),
                  circle(x, y - 8 * k, 17 * k, colour), circle(x - 4 * k, y - 14 * k, 5 * k, lighten(colour, 0.3))])


def mushroom(x, y, k):
    return group([rect(x - 5 * k, y - 14 * k, 10 * k, 16 * k, 4 * k, "#fff3de"),
                  path("M%s %s Q%s %s %s %s Z" % (f(x - 16 * k), f(y - 12 * k), f(x), f(y - 40 * k), f(x + 16 * k),
                                                 f(y - 12 * k)), "#ef5350"),
                  circle(x - 6 * k, y - 21 * k, 3 * k, WHITE), circle(x + 5 * k, y - 25 * k, 2.5 * k, WHITE)])


def wave_lines(x, y, k):
    return path("M%s %s q%s %s %s 0 t%s 0 t%s 0" % (f(x - 24 * k), f(y), f(8 * k), f(-8 * k), f(16 * k), f(16 * k),
                                                    f(16 * k)),
                extra='stroke="%s" stroke-width="%s" stroke-linecap="round" opacity="0.8"' % (WHITE, f(3 * k)))


def umbrella(x, y, k):
    return group([path("M%s %s V%s" % (f(x), f(y - 52 * k), f(y)),
                       extra='stroke="%s" stroke-width="%s"' % (BROWN, f(3 * k))),
                  path("M%s %s Q%s %s %s %s Z" % (f(x - 34 * k), f(y - 44 * k), f(x), f(y - 88 * k), f(x + 34 * k),
                                                 f(y - 44 * k)), CORAL),
                  path("M%s %s Q%s %s %s %s Z" % (f(x - 12 * k), f(y - 46 * k), f(x), f(y - 88 * k), f(x + 12 * k),
                                                 f(y - 46 * k)), WHITE)])


ZONES = [
    # base colour, decoration pickers
    ("#d6eeb0", ["tree", "flower", "bush", "flower", "mushroom"]),
    ("#c8e79c", ["tree", "flower", "flower", "bush"]),
    ("#f8ebc6", ["shell", "shell", "flower", "umbrella", "bush"]),
    ("#f6e3b6", ["autumn", "autumn", "bush_autumn", "mushroom"]),
]


def decoration(kind, x, y, rnd):
    k = rnd.uniform(0.8, 1.25)
    if kind == "tree":
        return tree(x, y, k)
    if kind == "autumn":
        c = rnd.choice(["#f6a33b", "#e8743b", "#f2c14e"])
        return tree(x, y, k, c, darken(c, 0.1), lighten(c, 0.3))
    if kind == "bush":
        return bush(x, y, k)
    if kind == "bush_autumn":
        return bush(x, y, k, "#e9a64a")
    if kind == "flower":
        return group([flower(x, y, k, rnd.choice(["#ff8a80", WHITE, "#ffd54f", "#ba8be0"])),
                      flower(x + 20 * k, y + 10 * k, k * 0.8, rnd.choice(["#ff8a80", WHITE, "#ffd54f"]))])
    if kind == "mushroom":
        return mushroom(x, y, k)
    if kind == "wave":
        return wave_lines(x, y, k)
    if kind == "umbrella":
        return umbrella(x, y, k)
    return group([star(x, y, 11 * k, "#ffb199", "#f48c74", 2, ratio=0.55)])


@picture(STYLE + "lessonmap.png", MAP_W, MAP_H)
def lesson_map(svg):
    zone_h = MAP_H / 4.0
    stops = []
    for i, (colour, _) in enumerate(ZONES):
        stops.append(((i * zone_h + 140) / MAP_H, colour))
        stops.append((((i + 1) * zone_h - 140) / MAP_H, colour))
    svg.add(rect(0, 0, MAP_W, MAP_H, 0, svg.lgrad(stops)))
    # sea and sand for the third part of the journey
    sea = "M%d %d Q%d %d %d %d V%d Q%d %d %d %d Z" % (
        760, 2 * zone_h + 120, 900, 2 * zone_h + 400, 1120, 2 * zone_h + 380, 3 * zone_h - 160, 940,
        3 * zone_h - 60, 760, 3 * zone_h - 260)
    svg.add(path(sea, "#9fd8f0"))
    svg.add(path(sea, "none", 'stroke="%s" stroke-width="10" opacity="0.6"' % WHITE))
    for wx, wy in ((930, 2 * zone_h + 520), (1040, 2 * zone_h + 700), (900, 2 * zone_h + 900), (1030, 2 * zone_h + 1030),
                   (960, 2 * zone_h + 640)):
        svg.add(wave_lines(wx, wy, 1.0))
    centres = [(x + 114, y + 54) for x, y in LESSON_POINTS]
    route = [(centres[0][0], -40)] + centres + [(centres[-1][0] + 120, centres[-1][1] + 160)]
    d = catmull_rom(route)
    svg.add(path(d, extra='stroke="#d9b27c" stroke-width="58" stroke-linecap="round" stroke-linejoin="round"'))
    svg.add(path(d, extra='stroke="#f6dfb4" stroke-width="46" stroke-linecap="round" stroke-linejoin="round"'))
    svg.add(path(d, extra='stroke="%s" stroke-width="5" stroke-dasharray="14 16" stroke-linecap="round" '
                          'opacity="0.9"' % WHITE))
    # keep everything else off the road and the lesson nodes
    road = catmull_samples(route, 30)
    boxes = [(x - 14, y - 14, 256, 254) for x, y in LESSON_POINTS]
    rnd = random.Random(2024)
    placed = []
    attempts = 0
    items = []
    while attempts < 6000 and len(placed) < 230:
        attempts += 1
        x = rnd.uniform(30, MAP_W - 30)
        y = rnd.uniform(60, MAP_H - 20)
        if any(bx <= x <= bx + bw and by <= y + 30 and y - 70 <= by + bh for bx, by, bw, bh in boxes):
            continue
        if any((x - rx) ** 2 + (y - ry) ** 2 < 70 ** 2 or (x - rx) ** 2 + (y - 50 - ry) ** 2 < 60 ** 2
               for rx, ry in road):
            continue
        if any((x - px) ** 2 + (y - py) ** 2 < 75 ** 2 for px, py in placed):
            continue
        zone = min(3, int(y / zone_h))
        if x > 740 and 2 * zone_h + 100 < y < 3 * zone_h - 40:
            continue  # the sea
        kind = rnd.choice(ZONES[zone][1])
        placed.append((x, y))
        items.append((y, decoration(kind, x, y, rnd)))
    for _, markup in sorted(items, key=lambda t: t[0]):
        svg.add(markup)
    for i in range(14):
        x = rnd.uniform(60, MAP_W - 60)
        y = (i + 0.5) * MAP_H / 14.0
        if any(bx - 60 <= x <= bx + bw + 60 and by - 40 <= y <= by + bh for bx, by, bw, bh in boxes):
            continue
        svg.add(cloud(x, y, rnd.uniform(22, 34), WHITE, 'opacity="0.75"'))
    # start and finish flags
    sx, sy = centres[0]
    svg.add(group([path("M%s %s V%s" % (f(sx + 130), f(sy + 40), f(sy - 40)),
                        extra='stroke="%s" stroke-width="5" stroke-linecap="round"' % BROWN),
                   path("M%s %s L%s %s L%s %s Z" % (f(sx + 132), f(sy - 40), f(sx + 180), f(sy - 26), f(sx + 132),
                                                   f(sy - 10)), CORAL)]))
    fx, fy = route[-1]
    svg.add(group([cup_shape(fx - 10, fy - 120, 90, body=gold(svg), shade="#e09400", rim="#fff6c0", base=BROWN)],
                  'filter="%s"' % svg.shadow(dy=3, blur=3, opacity=0.3)))


@picture(STYLE + "lessonborder.png", 1180, 690)
def lesson_border(svg):
    frame = ("M34 0 H1146 Q1180 0 1180 34 V656 Q1180 690 1146 690 H34 Q0 690 0 656 V34 Q0 0 34 0 Z "
             "M52 35 Q30 35 30 57 V633 Q30 655 52 655 H1128 Q1150 655 1150 633 V57 Q1150 35 1128 35 Z")
    svg.add(path(frame, svg.lgrad([(0, "#ffe6a8"), (1, "#efbf73")]), 'fill-rule="evenodd"'))
    inner = svg.clip(rect(30, 35, 1120, 620, 22))
    svg.add(group([rect(30, 35, 1120, 620, 22, "none", 'stroke="%s" stroke-width="16" opacity="0.35" filter="%s"'
                        % (DARK, svg.blur(6)))], 'clip-path="%s"' % inner))
    svg.add(path(frame, "none", 'fill-rule="evenodd" stroke="%s" stroke-width="3"' % BROWN))
    svg.add(rect(14, 16, 1152, 658, 28, "none", 'stroke="%s" stroke-width="2.5" stroke-dasharray="10 8" '
                                                'stroke-linecap="round" opacity="0.9"' % WHITE))
    for x, y in ((15, 17), (1165, 17), (15, 673), (1165, 673)):
        svg.add(star(x, y, 11, YELLOW, "#e09400", 2))
    for i in range(7):
        x = 150 + i * 147
        svg.add(star(x, 17.5, 6, WHITE, ratio=0.5, extra='opacity="0.9"'))
        svg.add(circle(x + 73, 672.5, 3.5, WHITE, 'opacity="0.9"'))


# ======================================================================================== application icon

@picture("icons/quillonstudent.png", 256, 256)
def app_icon(svg):
    svg.add(rect(8, 8, 240, 240, 56, svg.lgrad([(0, "#ffe066"), (1, "#ffae1a")]),
                 'filter="%s"' % svg.shadow(dy=3, blur=3, opacity=0.3)))
    svg.add(rect(16, 16, 224, 224, 48, "none", 'stroke="%s" stroke-width="3" opacity="0.5"' % WHITE))
    svg.add(path("M40 170 Q84 150 128 172 Q172 150 216 170 V212 Q172 192 128 214 Q84 192 40 212 Z", BROWN))
    svg.add(path("M46 164 Q86 146 124 166 V204 Q86 186 46 204 Z", PAPER))
    svg.add(path("M210 164 Q170 146 132 166 V204 Q170 186 210 204 Z", PAPER))
    svg.add(path("M62 172 Q88 162 112 174 M62 186 Q88 176 112 188 M144 174 Q168 162 194 172 M144 188 Q168 176 194 186",
                 extra='stroke="%s" stroke-width="3" stroke-linecap="round" opacity="0.5"' % TAN))
    svg.add(sun_face(128, 100, 46, rot=-90))


# ======================================================================================== output

def main():
    lines = ["# Every rendered picture: destination, SVG source, frame width, frame height, frames, strip layout",
             "# (V: frames stacked top to bottom, H: left to right). Written by tools/draw_art.py."]
    for dest, fw, fh, frames, layout, fn in PICTURES:
        w = fw * frames if layout == "H" else fw
        h = fh * frames if layout == "V" else fh
        svg = Svg(w, h)
        fn(svg)
        src = dest[:-4] + ".svg"
        out = os.path.join(ART, src)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "w", encoding="utf-8") as fh_out:
            fh_out.write(svg.render())
        lines.append("%s %s %d %d %d %s" % (dest, src, fw, fh, frames, layout))
    with open(os.path.join(ART, "manifest.txt"), "w", encoding="utf-8") as m:
        m.write("\n".join(lines) + "\n")
    print("%d pictures" % len(PICTURES))


if __name__ == "__main__":
    main()
