"""Small SVG writing kit shared by the drawing script: colours, documents, text, shapes."""
import math

FONT = "Noto Sans CJK SC"

# House colours of the interface.
BROWN = "#7e4825"
DARK = "#5a3018"
CREAM = "#f3e7c7"
PAPER = "#fffbf1"
YELLOW = "#fdc715"
ORANGE = "#ff9900"
TAN = "#e6ca9b"
SAND = "#f2d6ae"
GREEN = "#5fb83e"
CORAL = "#f4734a"
SKY = "#9fd8f0"
WHITE = "#ffffff"


def _rgb(c):
    return tuple(int(c[i:i + 2], 16) for i in (1, 3, 5))


def mix(a, b, t):
    ra, ga, ba = _rgb(a)
    rb, gb, bb = _rgb(b)
    return "#%02x%02x%02x" % (round(ra + (rb - ra) * t), round(ga + (gb - ga) * t), round(ba + (bb - ba) * t))


def lighten(c, t):
    return mix(c, WHITE, t)


def darken(c, t):
    return mix(c, "#000000", t)


def f(v):
    """Compact number text."""
    if isinstance(v, float):
        s = ("%.2f" % v).rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


class Svg:
    """One SVG document; frames of a sprite are groups translated inside it."""

    def __init__(self, w, h):
        self.w = w
        self.h = h
        self.defs = []
        self.body = []
        self.count = 0

    def uid(self, prefix):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def add(self, markup):
        self.body.append(markup)

    def shadow(self, dy=3.0, blur=3.0, opacity=0.3, color=BROWN):
        fid = self.uid("sh")
        self.defs.append(
            '<filter id="%s" x="-30%%" y="-30%%" width="160%%" height="170%%">'
            '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/><feOffset dy="%s" result="o"/>'
            '<feFlood flood-color="%s" flood-opacity="%s"/><feComposite in2="o" operator="in"/>'
            '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
            % (fid, f(blur), f(dy), color, f(opacity)))
        return "url(#%s)" % fid

    def blur(self, amount):
        fid = self.uid("bl")
        self.defs.append('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
                         '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, f(amount)))
        return "url(#%s)" % fid

    def lgrad(self, stops, x1=0, y1=0, x2=0, y2=1):
        gid = self.uid("lg")
        s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, "" if a == 1 else ' stop-opacity="%s"' % f(a)) for o, c, a in _stops(stops))
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                         % (gid, f(x1), f(y1), f(x2), f(y2), s))
        return "url(#%s)" % gid

    def rgrad(self, stops, cx=0.5, cy=0.5, r=0.5):
        gid = self.uid("rg")
        s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, "" if a == 1 else ' stop-opacity="%s"' % f(a)) for o, c, a in _stops(stops))
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s">%s</radialGradient>'
                         % (gid, f(cx), f(cy), f(r), s))
        return "url(#%s)" % gid

    def clip(self, markup):
        cid = self.uid("cp")
        self.defs.append('<clipPath id="%s">%s</clipPath>' % (cid, markup))
        return "url(#%s)" % cid

    def text(self, x, cy, size, s, fill=BROWN, weight=700, anchor="middle", extra=""):
        """Text whose ideographs are vertically centred on cy."""
        return ('<text x="%s" y="%s" font-family="%s" font-size="%s" font-weight="%d" fill="%s" '
                'text-anchor="%s"%s>%s</text>' % (f(x), f(cy + 0.36 * size), FONT, f(size), weight, fill,
                                                  anchor, (" " + extra) if extra else "", s))

    def render(self):
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                '<defs>%s</defs>\n%s\n</svg>\n' % (self.w, self.h, self.w, self.h, "\n".join(self.defs),
                                                    "\n".join(self.body)))


def _stops(stops):
    for s in stops:
        if len(s) == 2:
            yield s[0], s[1], 1
        else:
            yield s


def rect(x, y, w, h, r=0, fill="none", extra=""):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"%s/>' % (
        f(x), f(y), f(w), f(h), f(r), fill, (" " + extra) if extra else "")


def circle(cx, cy, r, fill="none", extra=""):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s"%s/>' % (f(cx), f(cy), f(r), fill,
                                                            (" " + extra) if extra else "")


def ellipse(cx, cy, rx, ry, fill="none", extra=""):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"%s/>' % (
        f(cx), f(cy), f(rx), f(ry), fill, (" " + extra) if extra else "")


def path(d, fill="none", extra=""):
    return '<path d="%s" fill="%s"%s/>' % (d, fill, (" " + extra) if extra else "")


def group(inner, extra=""):
    return "<g%s>%s</g>" % ((" " + extra) if extra else "", "".join(inner) if isinstance(inner, list) else inner)


def star_points(cx, cy, ro, ri, n=5, rot=-90.0):
    pts = []
    for i in range(2 * n):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180.0 / n)
        pts.append("%s,%s" % (f(cx + r * math.cos(a)), f(cy + r * math.sin(a))))
    return " ".join(pts)


def star(cx, cy, ro, fill=YELLOW, stroke=None, sw=0, ratio=0.5, rot=-90.0, extra=""):
    st = ' stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (stroke, f(sw)) if stroke else ""
    return '<polygon points="%s" fill="%s"%s%s/>' % (star_points(cx, cy, ro, ro * ratio, 5, rot), fill, st,
                                                     (" " + extra) if extra else "")


def sparkle(cx, cy, r, fill=WHITE, extra=""):
    """Four-pointed twinkle."""
    k = r * 0.22
    d = "M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %sZ" % (
        f(cx), f(cy - r), f(cx + k), f(cy - k), f(cx + r), f(cy), f(cx + k), f(cy + k), f(cx), f(cy + r),
        f(cx - k), f(cy + k), f(cx - r), f(cy), f(cx - k), f(cy - k), f(cx), f(cy - r))
    return path(d, fill, extra)


def cloud(cx, cy, s, fill=WHITE, extra=""):
    """A fluffy cloud about 2.4*s wide, sitting on cy."""
    parts = [ellipse(cx, cy - s * 0.25, s * 1.2, s * 0.42, fill),
             circle(cx - s * 0.55, cy - s * 0.45, s * 0.45, fill),
             circle(cx + s * 0.1, cy - s * 0.7, s * 0.6, fill),
             circle(cx + s * 0.7, cy - s * 0.4, s * 0.4, fill)]
    return group(parts, extra)


def _catmull_segments(points):
    """Cubic Bezier segments (start, control 1, control 2, end) of a Catmull-Rom curve."""
    pts = list(points)
    n = len(pts)
    for i in range(n - 1):
        p0 = pts[i - 1] if i > 0 else pts[i]
        p1 = pts[i]
        p2 = pts[i + 1]
        p3 = pts[i + 2] if i + 2 < n else p2
        c1 = (p1[0] + (p2[0] - p0[0]) / 6.0, p1[1] + (p2[1] - p0[1]) / 6.0)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6.0, p2[1] - (p3[1] - p1[1]) / 6.0)
        yield p1, c1, c2, p2


def catmull_rom(points):
    """Smooth path through the points."""
    pts = list(points)
    d = "M%s %s" % (f(pts[0][0]), f(pts[0][1]))
    for _, c1, c2, p2 in _catmull_segments(pts):
        d += " C%s %s %s %s %s %s" % (f(c1[0]), f(c1[1]), f(c2[0]), f(c2[1]), f(p2[0]), f(p2[1]))
    return d


def catmull_samples(points, per=24):
    """Points along the same curve as catmull_rom, for keeping decorations off it."""
    pts = list(points)
    out = []
    for p1, c1, c2, p2 in _catmull_segments(pts):
        for k in range(per):
            t = k / float(per)
            u = 1 - t
            x = u ** 3 * p1[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t ** 3 * p2[0]
            y = u ** 3 * p1[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t ** 3 * p2[1]
            out.append((x, y))
    out.append(pts[-1])
    return out
