/*
 * Lays a report template out into prepared pages. PlaceBand resolves the bracketed variables of a
 * band's texts and appends its texts and pictures at a given place on a page. Pages keeps the free
 * span of the current page, from the top margin down to the footer, and opens new pages with the
 * title, the header and any repeated group header. LayOut runs Pages over each master data band
 * and its records, then places the summary. LayOutReport lays out twice when a text shows
 * [Pages#]. LayOutAgain gathers values back from a shown report's texts and replays them, through
 * CountedRecords, onto another page setup.
 */
#include "report/ReportLayout.h"

#include "report/TextFit.h"

#include <QRegularExpression>

#include <map>
#include <set>
#include <vector>

namespace {

// The band's objects at its place on the page, texts resolved.
void PlaceBand(const Band& band, double left, double top, int page, int pages, const VariableValue& value,
               PreparedPage& into) {
    // Matches a bracketed name with no brackets inside it: "Page [Page#] of [Pages#]" gives two
    // matches, and the text between them is copied through done.
    static const QRegularExpression variable(QStringLiteral(R"(\[([^\[\]]+)\])"));
    for (const TextObject& object : band.objects) {
        QString text;
        std::optional<NumberText> number;
        // done is the index in object.text just past the last match; the text before the next
        // match, and after the last one, starts there.
        qsizetype done = 0;
        for (auto match = variable.globalMatch(object.text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            text += QStringView(object.text).mid(done, found.capturedStart() - done);
            const QString name = found.captured(1);
            // Page# and Pages# are resolved before value is asked, so a caller's variable cannot
            // replace them; Pages# is 0 during the first layout pass.
            if (name == QLatin1String("Page#"))
                text += QString::number(page);
            else if (name == QLatin1String("Pages#"))
                text += QString::number(pages);
            else if (const std::optional<ReportValue> resolved = value(name)) {
                text += resolved->text;
                // Only a text that is this value alone shows its number.
                if (found.capturedStart() == 0 && found.capturedEnd() == object.text.size())
                    number = resolved->number;
            }
            else
                text += found.captured(0);
            done = found.capturedEnd();
        }
        text += QStringView(object.text).mid(done);
        // The style is a copy, so fitting the font to the resolved text leaves the template's
        // object unchanged.
        TextObject style = object;
        style.fontHeight = FittingFontHeight(object, text, object.width);
        into.texts.push_back(
            {style, QRectF(left + object.left, top + object.top, object.width, object.height), text, number});
    }
    // A picture is placed only when its source resolves to a non-empty picture; otherwise the page
    // gets nothing for it.
    for (const PictureObject& object : band.pictures)
        if (const std::optional<ReportValue> picture = value(object.source); picture && !picture->picture.isEmpty())
            into.pictures.push_back({object.name,
                                     QRectF(left + object.left, top + object.top, object.width, object.height),
                                     picture->picture});
}

// Fills pages band by band: top_ is where the next band goes and bottom_ is the line it must not
// pass, both in layout units from the page's top edge.
class Pages {
public:
    Pages(const ReportTemplate& report, const VariableValue& value, int pages, PreparedReport& prepared)
        : report_(report), value_(value), pages_(pages), prepared_(prepared),
          header_(report.Find(BandKind::PageHeader)), footer_(report.Find(BandKind::PageFooter)) {}

    // The footer is placed first, at the foot of the page, so that the space it takes is kept from
    // the bands; the title then goes on page 1, followed by the header and the repeated group
    // header.
    void Begin() {
        prepared_.pages.emplace_back();
        top_ = report_.page.topMm * UnitsPerMm;
        // This is the 1-based number of the page just added: the size of the list after the
        // emplace.
        const int number = static_cast<int>(prepared_.pages.size());
        bottom_ = top_ + report_.page.PrintableHeight();
        if (footer_ && (number > 1 || footer_->printOnFirstPage)) {
            bottom_ -= footer_->height;
            PlaceBand(*footer_, Left(), bottom_, number, pages_, value_, prepared_.pages.back());
        }
        if (number == 1)
            if (const Band* title = report_.Find(BandKind::ReportTitle))
                Put(*title);
        if (header_)
            Put(*header_);
        if (group_)
            Put(*group_);
        placed_ = 0;
    }

    // The band below the last one, on a new page when it does not fit; with
    // room kept for the band that must follow it on the same page.
    void Add(const Band& band, double keepWith = 0) {
        // The placed_ test puts a band that is too tall for a page with nothing else on it on that
        // page, rather than starting another one; for example, with top_ 95, bottom_ 100 and a
        // 10-high band, a new page begins only if a band is already placed.
        if (top_ + band.height + keepWith > bottom_ + Slack && placed_ > 0)
            Begin();
        Put(band);
        ++placed_;
    }

    // The group header repeated on the pages that follow, while its records go on.
    void Repeat(const Band* group) { group_ = group; }

private:
    // Rounding of the template's decimal sizes must not cost a row.
    static constexpr double Slack = 1e-6;

    double Left() const { return report_.page.leftMm * UnitsPerMm; }

    // Places the band without a fit check; the page number it resolves is the count of pages so
    // far.
    void Put(const Band& band) {
        PlaceBand(band, Left(), top_, static_cast<int>(prepared_.pages.size()), pages_, value_,
                  prepared_.pages.back());
        top_ += band.height;
    }

    const ReportTemplate& report_;
    const VariableValue& value_;
    int pages_;
    PreparedReport& prepared_;
    const Band* header_;
    const Band* footer_;
    const Band* group_ = nullptr;
    double top_ = 0;
    double bottom_ = 0;
    int placed_ = 0;  // bands placed on this page beyond the title, header and repeated group
};

// pages is the total that [Pages#] shows; 0 on the counting pass.
PreparedReport LayOut(const ReportTemplate& report, const VariableValue& value, const RecordSources& sources,
                      int pages) {
    PreparedReport prepared;
    prepared.page = report.page;
    Pages layout(report, value, pages, prepared);
    layout.Begin();
    for (const Band& data : report.bands) {
        if (data.kind != BandKind::MasterData)
            continue;
        const auto source = sources.find(data.dataSource);
        // A data band whose source is unknown, or is held as a null pointer, prints nothing.
        if (source == sources.end() || !source->second)
            continue;
        RecordSource& records = *source->second;
        const Band* group = nullptr;
        // If several group headers name the same source, the last one in the template is used.
        for (const Band& band : report.bands)
            if (band.kind == BandKind::GroupHeader && band.dataSource == data.dataSource)
                group = &band;
        records.First();
        // Kept together with the height of one data band, the group header does not end a page on
        // its own; with no records it is not placed at all.
        if (group && !records.Eof())
            layout.Add(*group, data.height);
        // The group is set only after it is placed: if placing it opened a new page, Begin did not
        // repeat it as well.
        layout.Repeat(group);
        for (; !records.Eof(); records.Next())
            layout.Add(data);
        // Cleared, so that pages started by later data bands or by the summary do not repeat this
        // group.
        layout.Repeat(nullptr);
    }
    if (const Band* summary = report.Find(BandKind::ReportSummary))
        layout.Add(*summary);
    return prepared;
}

// Only the literal "[Pages#]" in a text object's text counts.
bool CountsPages(const ReportTemplate& report) {
    for (const Band& band : report.bands)
        for (const TextObject& object : band.objects)
            if (object.text.contains(QLatin1String("[Pages#]")))
                return true;
    return false;
}

}  // namespace

PreparedReport LayOutReport(const ReportTemplate& report, const VariableValue& value, const RecordSources& sources) {
    if (!CountsPages(report))
        return LayOut(report, value, sources, 0);
    // The count of pages is known once they are laid out: a second layout
    // puts it in; the texts it changes never move a band.
    const int pages = static_cast<int>(LayOut(report, value, sources, 0).pages.size());
    // The first pass runs only to count the pages; its result is thrown away.
    return LayOut(report, value, sources, pages);
}

PreparedReport LayOutReport(const ReportTemplate& report, const VariableValue& value, RecordSource& records) {
    // The single source is keyed by the empty name, so only data bands whose dataSource is empty
    // find it.
    return LayOutReport(report, value, RecordSources{{QString(), &records}});
}

namespace {

// The variable an object's text is, when it is nothing but one variable.
std::optional<QString> OnlyVariable(const QString& text) {
    // Page# gives nothing, because the layout sets it again on every page.
    static const QRegularExpression whole(QStringLiteral(R"(^\[([^\[\]]+)\]$)"));
    const QRegularExpressionMatch match = whole.match(text);
    if (!match.hasMatch() || match.captured(1) == QLatin1String("Page#"))
        return std::nullopt;
    return match.captured(1);
}

}  // namespace

std::optional<PreparedReport> LayOutAgain(const ReportTemplate& report, const PreparedReport& shown,
                                          const PageSetup& page) {
    struct Source {
        BandKind kind;
        const TextObject* object;
    };
    // With duplicate object names, emplace keeps the first one.
    std::map<QString, Source> objects;
    for (const Band& band : report.bands)
        for (const TextObject& object : band.objects)
            objects.emplace(object.name, Source{band.kind, &object});

    std::map<QString, ReportValue> once;  // title and page header
    std::vector<std::map<QString, ReportValue>> records;
    std::set<QString> inRecord;  // the data objects the last record has shown
    bool ours = false;
    for (const PreparedPage& prepared : shown.pages) {
        for (const PlacedText& placed : prepared.texts) {
            const auto found = objects.find(placed.style.name);
            // A text of an unknown name, or whose template text has since changed, gives no value.
            if (found == objects.end() || found->second.object->text != placed.style.text)
                continue;
            ours = true;
            const std::optional<QString> variable = OnlyVariable(placed.style.text);
            if (found->second.kind == BandKind::MasterData) {
                // A record ends when a data object's name shows up again: data objects A and B
                // placed A, B, A, B give two records.
                if (records.empty() || !inRecord.insert(placed.style.name).second) {
                    records.emplace_back();
                    inRecord = {placed.style.name};
                }
                if (variable)
                    records.back().insert_or_assign(*variable, ReportValue(placed.text, placed.number));
            } else if (variable && found->second.kind != BandKind::PageFooter) {
                once.emplace(*variable, ReportValue(placed.text, placed.number));
            }
        }
    }
    // A report with no pages is laid out again, empty, rather than refused.
    if (!ours && !shown.pages.empty())
        return std::nullopt;

    ReportTemplate again = report;
    again.page = page;
    CountedRecords replay(static_cast<int>(records.size()));
    // A name is looked up in the current record first, then in the once-values; any other name
    // keeps its bracketed text.
    const VariableValue value = [&](const QString& name) -> std::optional<ReportValue> {
        if (!replay.Eof()) {
            const auto& record = records[static_cast<std::size_t>(replay.RecNo())];
            if (const auto it = record.find(name); it != record.end())
                return it->second;
        }
        if (const auto it = once.find(name); it != once.end())
            return it->second;
        return std::nullopt;
    };
    return LayOutReport(again, value, replay);
}
