"""Reusable pieces of the program's look: icons, the mascot, buttons and their four states."""
import math

from svgkit import (BROWN, DARK, GREEN, ORANGE, WHITE, YELLOW, circle, darken, ellipse, f, group, lighten,
                    path, rect, sparkle, star)

# Frames of a four-state sprite, top to bottom.
NORMAL, HOVER, PRESSED, DISABLED = range(4)

PALETTES = {
    "yellow": dict(top="#ffe680", bot="#fdc715", lip="#d6940a", text=BROWN),
    "cream": dict(top="#fffdf6", bot="#f6e4bf", lip="#d2ae7a", text=BROWN, edge="#e6c48c"),
    "coral": dict(top="#ffa27c", bot="#f4734a", lip="#c24d29", text=WHITE),
    "green": dict(top="#96dc6e", bot="#5fb83e", lip="#3d8a25", text=WHITE),
    "orange": dict(top="#ffc45c", bot="#ff9900", lip="#c96f00", text=WHITE),
    "brown": dict(top="#a86c40", bot="#7e4825", lip="#54300f", text=WHITE),
}
GREYED = dict(top="#efe8da", bot="#ddd2bd", lip="#bfb095", text="#ad9d82")
# Disabled look for buttons whose white words the scenes draw on them.
GREYED_DEEP = dict(top="#d6c8ae", bot="#bfae8f", lip="#9c8b6d", text=WHITE)


def state_palette(name, state, greyed=None):
    p = PALETTES[name]
    if state == HOVER:
        return dict(p, top=lighten(p["top"], 0.3), bot=lighten(p["bot"], 0.2))
    if state == PRESSED:
        return dict(p, top=darken(p["top"], 0.05), bot=darken(p["bot"], 0.1), lip=darken(p["lip"], 0.1))
    if state == DISABLED:
        return dict(greyed or GREYED)
    return dict(p)


# ---------------------------------------------------------------------------------------------- icons

def icon_x(cx, cy, s, color=WHITE, width=None):
    h = s / 2.0
    w = width or s * 0.2
    return path("M%s %s L%s %s M%s %s L%s %s" % (f(cx - h), f(cy - h), f(cx + h), f(cy + h), f(cx + h),
                                                 f(cy - h), f(cx - h), f(cy + h)),
                extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (color, f(w)))


def icon_check(cx, cy, s, color=WHITE, width=None):
    w = width or s * 0.2
    return path("M%s %s L%s %s L%s %s" % (f(cx - s * 0.45), f(cy + s * 0.02), f(cx - s * 0.12), f(cy + s * 0.33),
                                          f(cx + s * 0.45), f(cy - s * 0.3)),
                extra='stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"'
                % (color, f(w)))


def icon_arrow(cx, cy, s, up=True, color=BROWN):
    d = -1 if up else 1
    h = s / 2.0
    return path("M%s %s L%s %s L%s %s M%s %s L%s %s" % (
        f(cx - h * 0.8), f(cy - d * h * 0.05), f(cx), f(cy + d * h * 0.75), f(cx + h * 0.8), f(cy - d * h * 0.05),
        f(cx), f(cy + d * h * 0.7), f(cx), f(cy - d * h * 0.85)),
        extra='stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"' % (color, f(s * 0.18)))


def icon_gear(cx, cy, s, color=BROWN, hole=WHITE):
    ro = s * 0.5
    ri = s * 0.37
    pts = []
    teeth = 8
    for i in range(teeth * 4):
        a = math.radians(i * 360.0 / (teeth * 4) - 90 + 360.0 / (teeth * 8))
        r = ro if (i % 4) in (0, 1) else ri
        pts.append("%s,%s" % (f(cx + r * math.cos(a)), f(cy + r * math.sin(a))))
    return group(['<polygon points="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
                  % (" ".join(pts), color, color, f(s * 0.06)),
                  circle(cx, cy, s * 0.15, hole)])


def icon_head(cx, cy, s, color=BROWN):
    """Child silhouette: round head with a tuft and shoulders."""
    return group([circle(cx, cy - s * 0.12, s * 0.24, color),
                  path("M%s %s Q%s %s %s %s Z" % (f(cx - s * 0.42), f(cy + s * 0.48), f(cx), f(cy - s * 0.02),
                                                 f(cx + s * 0.42), f(cy + s * 0.48)), color)])


def icon_eye(cx, cy, s, open_=True, color=BROWN):
    w = s * 0.5
    h = s * 0.3
    sw = 'stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"' % (color, f(s * 0.09))
    if open_:
        return group([path("M%s %s Q%s %s %s %s Q%s %s %s %sZ" % (f(cx - w), f(cy), f(cx), f(cy - h * 1.7),
                                                                   f(cx + w), f(cy), f(cx), f(cy + h * 1.7),
                                                                   f(cx - w), f(cy)), WHITE, sw),
                      circle(cx, cy, s * 0.16, color), circle(cx + s * 0.05, cy - s * 0.05, s * 0.05, WHITE)])
    lashes = "".join(path("M%s %s L%s %s" % (f(cx + dx * w), f(cy + h * 0.55 - abs(dx) * h * 0.35),
                                            f(cx + dx * w * 1.25), f(cy + h * 1.25 - abs(dx) * h * 0.2)),
                          extra=sw) for dx in (-0.55, 0.0, 0.55))
    return group([path("M%s %s Q%s %s %s %s" % (f(cx - w), f(cy - h * 0.1), f(cx), f(cy + h * 1.6), f(cx + w),
                                               f(cy - h * 0.1)), extra=sw), lashes])


def icon_mic(cx, cy, s, color=WHITE):
    sw = 'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (color, f(s * 0.1))
    return group([rect(cx - s * 0.17, cy - s * 0.48, s * 0.34, s * 0.58, s * 0.17, color),
                  path("M%s %s Q%s %s %s %s" % (f(cx - s * 0.32), f(cy - s * 0.08), f(cx), f(cy + s * 0.55),
                                               f(cx + s * 0.32), f(cy - s * 0.08)), extra=sw),
                  path("M%s %s L%s %s M%s %s L%s %s" % (f(cx), f(cy + s * 0.26), f(cx), f(cy + s * 0.45),
                                                        f(cx - s * 0.18), f(cy + s * 0.47), f(cx + s * 0.18),
                                                        f(cy + s * 0.47)), extra=sw)])


def icon_pen(cx, cy, s, color=WHITE):
    a = s * 0.42
    body = "M%s %s L%s %s L%s %s L%s %s Z" % (f(cx - a), f(cy + a), f(cx - a * 0.78), f(cy + a * 0.2),
                                              f(cx + a * 0.55), f(cy - a * 1.13), f(cx + a * 1.13),
                                              f(cy - a * 0.55))
    body2 = "L%s %s Z" % (f(cx - a * 0.2), f(cy + a * 0.78))
    return group([path(body.replace(" Z", " " + body2), color),
                  path("M%s %s L%s %s" % (f(cx + a * 0.3), f(cy - a * 0.88), f(cx + a * 0.88), f(cy - a * 0.3)),
                       extra='stroke="%s" stroke-width="%s" opacity="0.45"' % (DARK, f(s * 0.07)))])


def icon_camera(cx, cy, s, color=WHITE):
    return group([rect(cx - s * 0.48, cy - s * 0.3, s * 0.66, s * 0.6, s * 0.12, color),
                  path("M%s %s L%s %s L%s %s L%s %s Z" % (f(cx + s * 0.2), f(cy - s * 0.08), f(cx + s * 0.5),
                                                          f(cy - s * 0.28), f(cx + s * 0.5), f(cy + s * 0.28),
                                                          f(cx + s * 0.2), f(cy + s * 0.08)), color,
                       'stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (color, f(s * 0.06)))])


def icon_webcam(cx, cy, s, color=BROWN, lens="#9fd8f0"):
    return group([circle(cx, cy - s * 0.08, s * 0.38, color), circle(cx, cy - s * 0.08, s * 0.2, WHITE),
                  circle(cx, cy - s * 0.08, s * 0.13, lens), circle(cx + s * 0.04, cy - s * 0.13, s * 0.04, WHITE),
                  path("M%s %s L%s %s L%s %s Z" % (f(cx - s * 0.26), f(cy + s * 0.5), f(cx), f(cy + s * 0.22),
                                                   f(cx + s * 0.26), f(cy + s * 0.5)), color,
                       'stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (color, f(s * 0.08)))])


def icon_monitor(cx, cy, s, color=BROWN, screen="#9fd8f0"):
    return group([rect(cx - s * 0.5, cy - s * 0.42, s, s * 0.66, s * 0.1, color),
                  rect(cx - s * 0.41, cy - s * 0.34, s * 0.82, s * 0.5, s * 0.05, screen),
                  path("M%s %s l%s %s" % (f(cx - s * 0.3), f(cy - s * 0.18), f(s * 0.22), f(-s * 0.1)),
                       extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (WHITE, f(s * 0.06))),
                  rect(cx - s * 0.08, cy + s * 0.24, s * 0.16, s * 0.14, 0, color),
                  rect(cx - s * 0.28, cy + s * 0.36, s * 0.56, s * 0.1, s * 0.05, color)])


def icon_speaker(cx, cy, s, color=BROWN, waves=2):
    sw = 'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (color, f(s * 0.09))
    parts = [path("M%s %s L%s %s L%s %s L%s %s L%s %s L%s %s Z" % (
        f(cx - s * 0.48), f(cy - s * 0.15), f(cx - s * 0.3), f(cy - s * 0.15), f(cx - s * 0.05), f(cy - s * 0.4),
        f(cx - s * 0.05), f(cy + s * 0.4), f(cx - s * 0.3), f(cy + s * 0.15), f(cx - s * 0.48), f(cy + s * 0.15)),
        color, 'stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (color, f(s * 0.06)))]
    for i in range(waves):
        r = s * (0.2 + 0.17 * i)
        a = math.radians(42)
        parts.append(path("M%s %s A%s %s 0 0 1 %s %s" % (
            f(cx + r * math.cos(a) - s * 0.02), f(cy - r * math.sin(a)), f(r), f(r),
            f(cx + r * math.cos(a) - s * 0.02), f(cy + r * math.sin(a))), extra=sw))
    return group(parts)


def icon_lock(cx, cy, s, color=BROWN):
    return group([path("M%s %s V%s A%s %s 0 0 1 %s %s V%s" % (
        f(cx - s * 0.24), f(cy - s * 0.02), f(cy - s * 0.2), f(s * 0.24), f(s * 0.24), f(cx + s * 0.24),
        f(cy - s * 0.2), f(cy - s * 0.02)),
        extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (color, f(s * 0.12))),
        rect(cx - s * 0.4, cy - s * 0.06, s * 0.8, s * 0.56, s * 0.12, color),
        circle(cx, cy + s * 0.16, s * 0.08, lighten(color, 0.6)),
        rect(cx - s * 0.03, cy + s * 0.18, s * 0.06, s * 0.16, s * 0.03, lighten(color, 0.6))])


def cup_shape(cx, top, s, body="#ffd23f", shade="#f0a500", rim="#fff1a8", base=BROWN, with_star=True):
    """Trophy cup of width about s (handles included) and height about 1.1*s, top at `top`."""
    w = s * 0.62
    h = s * 0.62
    x0 = cx - w / 2
    cup = "M%s %s H%s Q%s %s %s %s Q%s %s %s %s Z" % (
        f(x0), f(top), f(x0 + w), f(x0 + w), f(top + h * 0.85), f(cx), f(top + h), f(x0), f(top + h * 0.85),
        f(x0), f(top))
    hw = s * 0.06
    handles = "M%s %s C%s %s %s %s %s %s M%s %s C%s %s %s %s %s %s" % (
        f(x0 + hw), f(top + h * 0.15), f(x0 - s * 0.2), f(top + h * 0.1), f(x0 - s * 0.18), f(top + h * 0.7),
        f(x0 + w * 0.14), f(top + h * 0.72),
        f(x0 + w - hw), f(top + h * 0.15), f(x0 + w + s * 0.2), f(top + h * 0.1), f(x0 + w + s * 0.18),
        f(top + h * 0.7), f(x0 + w * 0.86), f(top + h * 0.72))
    parts = [path(handles, extra='stroke="%s" stroke-width="%s" stroke-linecap="round"' % (shade, f(s * 0.07))),
             path(cup, body, 'stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (shade, f(s * 0.03))),
             path("M%s %s Q%s %s %s %s" % (f(x0 + w * 0.2), f(top + h * 0.12), f(x0 + w * 0.16), f(top + h * 0.6),
                                          f(cx - w * 0.08), f(top + h * 0.85)),
                  extra='stroke="%s" stroke-width="%s" stroke-linecap="round" opacity="0.8"' % (rim, f(s * 0.05))),
             rect(x0 - s * 0.02, top - s * 0.035, w + s * 0.04, s * 0.07, s * 0.035, rim),
             rect(cx - s * 0.06, top + h * 0.98, s * 0.12, s * 0.16, 0, shade),
             rect(cx - s * 0.2, top + h + s * 0.13, s * 0.4, s * 0.09, s * 0.03, body),
             rect(cx - s * 0.28, top + h + s * 0.21, s * 0.56, s * 0.2, s * 0.05, base)]
    if with_star:
        parts.append(star(cx, top + h * 0.42, s * 0.14, WHITE, ratio=0.48, extra='opacity="0.9"'))
    return group(parts)


# ---------------------------------------------------------------------------------------------- mascot

def sun_face(cx, cy, r, rays=10, rot=0.0, body=YELLOW, ray=ORANGE, blush="#ff8a65", outline=BROWN):
    """The school's friendly sun: the logo, the loading animation and the icon share it."""
    parts = []
    for i in range(rays):
        a = math.radians(rot + i * 360.0 / rays)
        b = math.radians(rot + i * 360.0 / rays + 360.0 / rays / 3.2)
        c = math.radians(rot + i * 360.0 / rays - 360.0 / rays / 3.2)
        tip = (cx + r * 1.45 * math.cos(a), cy + r * 1.45 * math.sin(a))
        p1 = (cx + r * 1.02 * math.cos(b), cy + r * 1.02 * math.sin(b))
        p2 = (cx + r * 1.02 * math.cos(c), cy + r * 1.02 * math.sin(c))
        parts.append('<polygon points="%s,%s %s,%s %s,%s" fill="%s" stroke="%s" stroke-width="%s" '
                     'stroke-linejoin="round"/>' % (f(tip[0]), f(tip[1]), f(p1[0]), f(p1[1]), f(p2[0]),
                                                    f(p2[1]), ray, ray, f(r * 0.12)))
    sw = 'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (outline, f(r * 0.09))
    parts += [circle(cx, cy, r, body, 'stroke="%s" stroke-width="%s"' % (darken(body, 0.12), f(r * 0.05))),
              ellipse(cx - r * 0.3, cy - r * 0.42, r * 0.3, r * 0.16, WHITE, 'opacity="0.55"'),
              ellipse(cx - r * 0.34, cy - r * 0.05, r * 0.09, r * 0.13, outline),
              ellipse(cx + r * 0.34, cy - r * 0.05, r * 0.09, r * 0.13, outline),
              circle(cx - r * 0.31, cy - r * 0.1, r * 0.035, WHITE),
              circle(cx + r * 0.37, cy - r * 0.1, r * 0.035, WHITE),
              ellipse(cx - r * 0.58, cy + r * 0.22, r * 0.14, r * 0.09, blush, 'opacity="0.7"'),
              ellipse(cx + r * 0.58, cy + r * 0.22, r * 0.14, r * 0.09, blush, 'opacity="0.7"'),
              path("M%s %s Q%s %s %s %s" % (f(cx - r * 0.28), f(cy + r * 0.2), f(cx), f(cy + r * 0.52),
                                           f(cx + r * 0.28), f(cy + r * 0.2)), extra=sw)]
    return group(parts)


def kid_face(cx, cy, r, hair="#6b3a1f", skin="#ffd9b8", cheek="#ff9c8a", bg="#bfe6f5", clip=None):
    """Default head picture: a smiling child in a round frame of the given background."""
    sw = 'stroke="%s" stroke-width="%s" stroke-linecap="round"' % (DARK, f(r * 0.05))
    return group([
        circle(cx, cy, r, bg),
        path("M%s %s Q%s %s %s %s Z" % (f(cx - r * 0.75), f(cy + r), f(cx), f(cy + r * 0.2), f(cx + r * 0.75),
                                        f(cy + r)), "#fdc715"),
        circle(cx, cy - r * 0.08, r * 0.46, skin),
        path("M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(cx - r * 0.5), f(cy - r * 0.05), f(cx - r * 0.55), f(cy - r * 0.7), f(cx), f(cy - r * 0.62),
            f(cx + r * 0.55), f(cy - r * 0.7), f(cx + r * 0.5), f(cy - r * 0.05), f(cx + r * 0.2),
            f(cy - r * 0.42), f(cx - r * 0.5), f(cy - r * 0.05)), hair),
        circle(cx - r * 0.47, cy - r * 0.02, r * 0.09, skin), circle(cx + r * 0.47, cy - r * 0.02, r * 0.09, skin),
        ellipse(cx - r * 0.17, cy - r * 0.04, r * 0.05, r * 0.07, DARK),
        ellipse(cx + r * 0.17, cy - r * 0.04, r * 0.05, r * 0.07, DARK),
        ellipse(cx - r * 0.3, cy + r * 0.12, r * 0.08, r * 0.05, cheek, 'opacity="0.8"'),
        ellipse(cx + r * 0.3, cy + r * 0.12, r * 0.08, r * 0.05, cheek, 'opacity="0.8"'),
        path("M%s %s Q%s %s %s %s" % (f(cx - r * 0.13), f(cy + r * 0.14), f(cx), f(cy + r * 0.27), f(cx + r * 0.13),
                                     f(cy + r * 0.14)), extra=sw)], 'clip-path="%s"' % clip if clip else "")


# ---------------------------------------------------------------------------------------------- buttons

def pill(svg, w, h, state, pal_name, label=None, size=None, margin=6, top=6, lip=6, bottom=12, r=None,
         icon=None, weight=700, greyed=None):
    """A chunky rounded button: face on a darker lip, soft shadow; pressed sinks onto the lip."""
    p = state_palette(pal_name, state, greyed)
    bw = w - 2 * margin
    bh = h - top - lip - bottom
    rr = min(bh / 2.0, r if r is not None else bh / 2.0)
    sink = lip - 1 if state == PRESSED else 0
    y = top + sink
    shadow = svg.shadow(dy=2 if bottom >= 6 else 1, blur=min(3.0, bottom / 2.5 + 0.5), opacity=0.28)
    face = svg.lgrad([(0, p["top"]), (1, p["bot"])])
    parts = [group([rect(margin, top + lip, bw, bh, rr, p["lip"])], 'filter="%s"' % shadow),
             rect(margin, y, bw, bh, rr, face, 'stroke="%s" stroke-width="1.5"' % p["edge"] if p.get("edge") else ""),
             rect(margin + rr * 0.5, y + bh * 0.08, bw - rr, bh * 0.4, bh * 0.2,
                  svg.lgrad([(0, WHITE, 0.3 if state == DISABLED else 0.6), (1, WHITE, 0.0)]))]
    cy = y + bh / 2.0
    if icon:
        parts.append(icon(w / 2.0, cy, p))
    if label:
        fs = size or bh * 0.46
        if p["text"] == WHITE:
            parts.append(svg.text(w / 2.0, cy + 1.5, fs, label, darken(p["bot"], 0.35), weight,
                                  extra='opacity="0.35"'))
        parts.append(svg.text(w / 2.0, cy, fs, label, p["text"], weight))
    return group(parts)


def round_button(svg, s, state, pal_name, icon, margin=4, lip=3, ring=WHITE):
    """Round button of side s: a ring, a coloured face on a lip, an icon drawn by icon(cx, cy, palette)."""
    p = state_palette(pal_name, state)
    r = s / 2.0 - margin
    cx = s / 2.0
    base_cy = s / 2.0 - lip / 2.0
    sink = lip - 0.5 if state == PRESSED else 0
    cy = base_cy + sink
    shadow = svg.shadow(dy=1.5, blur=1.5, opacity=0.3)
    face = svg.lgrad([(0, p["top"]), (1, p["bot"])])
    parts = [group([circle(cx, base_cy + lip, r, p["lip"])], 'filter="%s"' % shadow)]
    if ring:
        parts.append(circle(cx, cy, r, ring))
        parts.append(circle(cx, cy, r - max(2.0, s * 0.06), face))
    else:
        parts.append(circle(cx, cy, r, face))
    parts.append(ellipse(cx, cy - r * 0.5, r * 0.55, r * 0.25, WHITE, 'opacity="0.35"'))
    parts.append(icon(cx, cy, p))
    return group(parts)


def sprite(svg, fw, fh, frames, draw):
    """Stack frames vertically; draw(svg, state) gives one frame at the origin."""
    for k in range(frames):
        svg.add(group(draw(svg, k), 'transform="translate(0 %d)"' % (k * fh)))


def confetti(seed, w, h, n, colors, avoid=None, smin=4, smax=9):
    """Deterministic little stars, dots and twinkles scattered over an area."""
    import random
    rnd = random.Random(seed)
    out = []
    tries = 0
    while len(out) < n and tries < n * 50:
        tries += 1
        x = rnd.uniform(0, w)
        y = rnd.uniform(0, h)
        if avoid and any(ax <= x <= ax + aw and ay <= y <= ay + ah for ax, ay, aw, ah in avoid):
            continue
        s = rnd.uniform(smin, smax)
        c = rnd.choice(colors)
        kind = rnd.randint(0, 2)
        op = 'opacity="%s"' % f(rnd.uniform(0.55, 0.95))
        if kind == 0:
            out.append(star(x, y, s, c, rot=rnd.uniform(-110, -70), extra=op))
        elif kind == 1:
            out.append(circle(x, y, s * 0.45, c, op))
        else:
            out.append(sparkle(x, y, s, c, op))
    return out


def check_badge(cx, cy, r, ok=True):
    fill = GREEN if ok else "#ef5350"
    mark = icon_check(cx, cy, r * 0.95, WHITE, r * 0.3) if ok else icon_x(cx, cy, r * 0.75, WHITE, r * 0.3)
    return group([circle(cx, cy, r + 1.5, WHITE), circle(cx, cy, r, fill), mark])
