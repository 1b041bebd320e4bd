/*
 * Works out where the controls of edit and view windows go, how tall a new window opens and how a
 * column caption is wrapped. The three Layout functions hand layoutForm their button count, least
 * width and gap total, and it either asks for one larger size or places everything. FitFormToRows
 * takes its top from NewFormTop. Nothing here touches a window or keeps state: numbers and
 * measuring functions come in, a result goes out.
 */
#include "core/window_layout.h"

#include "core/rounding.h"

#include <algorithm>
#include <cmath>

namespace brevane {

double whole(double x) { return RoundHalfEven(x, 0); }

namespace {

// One run corrects one size at most, the width first, so a window both too narrow and too low is
// placed on the third run. gaps is the sum of the 120 gaps between the buttons, one fewer than the
// buttons: 360 for four.
FormLayout layoutForm(const FormMetrics& m, const WidthQuantizer& reported, int buttonCount, double baseMinimum,
                      double gaps) {
    FormLayout out;
    if (m.minimized) return out;

    double p = 0;
    double minimum = baseMinimum;
    if (m.previousWidth) {
        p = whole(*m.previousWidth);
        // Both picture buttons count at the previous one's width: at 375, an edit window needs
        // 7620 + 750 = 8370.
        minimum = whole(*m.previousWidth * 2 + baseMinimum);
    }
    out.minimumWidth = minimum;
    if (m.outerWidth < minimum) {
        out.action = FormLayout::Action::RaiseWidth;
        out.newOuterWidth = minimum;
        return out;
    }
    if (m.outerHeight < kMinimumFormHeight) {
        out.action = FormLayout::Action::RaiseHeight;
        out.newOuterHeight = kMinimumFormHeight;
        return out;
    }
    out.action = FormLayout::Action::Place;
    if (!m.maximized && m.top < 0) out.newTop = 0;
    out.gridHeight = std::max(m.clientHeight - m.stripHeight - 160, 0.0);

    // 480 is a margin of 240 at each end. Four buttons in a client width of 8040 without picture
    // buttons get (8040 - 480 - 360) / 4 = 1800 each, and the last ends at 7800.
    const double w = whole((m.clientWidth - 480 - 2 * p - gaps) / buttonCount);
    double x = 240;
    if (p > 0) {
        out.previousLeft = 0;
        out.nextLeft = m.clientWidth - m.nextWidth.value_or(*m.previousWidth);
        x = whole(*m.previousWidth + 240);
    }
    out.buttons.push_back({x, w});
    // The later buttons follow the width the window system holds, not the one asked for, so the
    // gaps stay 120: 1803 held as 1800 puts the second button at 240 + 1920 = 2160.
    const double first = reported ? reported(w) : w;
    for (int k = 1; k < buttonCount; ++k) out.buttons.push_back({x + k * (first + 120), first});
    return out;
}

}  // namespace

FormLayout LayoutEditForm(const FormMetrics& m, const WidthQuantizer& reported) {
    return layoutForm(m, reported, 5, 7620, 480);
}

FormLayout LayoutEditFormSixButtons(const FormMetrics& m, const WidthQuantizer& reported) {
    return layoutForm(m, reported, 6, 7620, 600);
}

FormLayout LayoutViewForm(const FormMetrics& m, const WidthQuantizer& reported) {
    return layoutForm(m, reported, 4, 6810, 360);
}

double NewFormTop(bool isEdit, double mainWindowTop, double menuBarBottom) {
    // The offsets assume a title and menu bar no taller than 700; a taller one (larger fonts,
    // another window manager) must still leave the menus in reach.
    return std::max(mainWindowTop + (isEdit ? 700 : 1100), menuBarBottom);
}

FitResult FitFormToRows(const FitInput& in) {
    FitResult r;
    if (!in.normalState) return r;
    r.apply = true;
    const double overhead = whole(in.outerHeight - in.gridHeight + 250 + in.rowHeight * in.headerLines);
    r.top = NewFormTop(in.isEdit, in.mainWindowTop, in.menuBarBottom);
    const double limit = whole(in.maxFormHeight - r.top);
    // With an overhead of 1730 and rows of 240, ten rows ask for 4130; under a limit of 3500 there
    // is room for 7.375 rows, so seven are kept and the height is 3410.
    r.height = overhead + in.rowHeight * static_cast<double>(std::max<long long>(in.rowCount, 4));
    if (r.height > limit && in.rowHeight > 0)
        r.height = overhead + in.rowHeight * whole((limit - overhead) / in.rowHeight);
    return r;
}

QString WrapColumnCaption(const TextWidth& measure, double columnWidth, bool rightAligned, int headerLines,
                          const QString& subtitleIn, const QString& captionIn) {
    const QChar cr(13);
    const QChar blank(32);
    auto width = [&](const QString& s) { return whole(measure(s)); };

    // The width of one blank, taken as two blanks less one so that a fixed amount the measure adds
    // to every text cancels out.
    const double b = whole(measure(QStringLiteral("  ")) - whole(measure(QStringLiteral(" "))));
    const double q = whole(b / 4);
    const QString caption = captionIn.trimmed();
    const qsizetype n = caption.size();
    // The column is cut to whole quarter blanks, then loses a blank at each side: with b = 60 and
    // q = 15, a column of 1000 gives 990 - 120 = 870.
    const double room = (q > 0 ? whole(std::floor(columnWidth / q) * q) : columnWidth) - 2 * b;

    QString result;
    int lineCount = 0;
    qsizetype pos = 0;
    while (pos < n) {
        while (pos < n && caption.at(pos) == blank) ++pos;
        if (pos >= n) break;
        const qsizetype start = pos;
        // -2 lies below start - 1 for every start, so it means that no break point was found. A
        // word too wide for the line is then cut after the character that overflowed, which keeps
        // pos moving forward.
        qsizetype lastBreak = -2;  // index of the last character before a break point
        qsizetype end = start - 1;
        bool overflowed = false;
        for (qsizetype i = start; i < n; ++i) {
            const QChar c = caption.at(i);
            if (c == cr) {
                lastBreak = i - 1;
                overflowed = true;  // ends the line at its break point
                break;
            }
            if (c == blank) lastBreak = i - 1;
            end = i;
            if (width(caption.mid(start, i - start + 1)) >= room) {
                overflowed = true;
                break;
            }
        }
        // A line that reaches the end of the caption keeps all of it; one that is cut ends
        // at its last break point, or after the character that overflowed.
        if (overflowed && lastBreak >= start - 1) end = lastBreak;
        const QString line = caption.mid(start, end - start + 1).trimmed();
        const double lw = width(line);
        // a is the number of whole blanks left over. A line of 500 in a room of 900 with blanks of
        // 100 leaves four, two of them put in front.
        const double a = (lw < room && b > 0) ? std::floor((room - lw) / b) : 0;
        if (rightAligned)
            result += line + QString(static_cast<qsizetype>(a - whole(a / 2)), blank);
        else
            result += QString(static_cast<qsizetype>(whole(a / 2)), blank) + line;
        result += cr;
        ++lineCount;
        pos = end + 1;
        while (pos < n && caption.at(pos) == cr) ++pos;
    }
    // With four header lines, a caption of two lines gets one empty line on top. A caption with
    // more lines than that is not shortened.
    while (lineCount < headerLines - 1) {
        result.prepend(cr);
        ++lineCount;
    }
    const QString subtitle = subtitleIn.trimmed();
    if (!subtitle.isEmpty() && b > 0) {
        const double m = whole(std::max(RoundHalfAway((room - width(subtitle)) / b, 0), 0.0));
        if (rightAligned)
            result += subtitle + QString(static_cast<qsizetype>(m - whole(m / 2)), blank);
        else
            result += QString(static_cast<qsizetype>(whole(m / 2)), blank) + subtitle;
    } else if (!subtitle.isEmpty()) {
        result += subtitle;
    }
    return result;
}

}  // namespace brevane
