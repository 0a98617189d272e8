#include "Rosterly/LabelPrinting.h"

#include "Library/CommaText.h"
#include "Library/cvStrUtils.h"
#include "platform/db/DataSet.h"
#include "platform/richtext/RichTextDocument.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

QString upper(const QString& text) {
    return AsciiUpper(text);
}

bool containsName(const QStringList& names, const QString& upperName) {
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return upper(name) == upperName; });
}

} // namespace

std::vector<TLabelMenuGroup> BuildLabelMenuTree(const std::vector<TLabelMenuDesign>& designs,
                                                const std::vector<TLabelMenuCategory>& categories) {
    const auto categoryOf = [&](const QVariant& id) -> const TLabelMenuCategory* {
        if (id.isNull())
            return nullptr;
        for (const TLabelMenuCategory& c : categories)
            if (!c.ID.isNull() && c.ID.toLongLong() == id.toLongLong())
                return &c;
        return nullptr;
    };
    // The names used, each once without regard to case, in the spelling met first.
    QStringList names;
    QSet<QString> seen;
    for (const TLabelMenuDesign& d : designs) {
        const TLabelMenuCategory* c = categoryOf(d.CatID);
        if (!c || c->Category.isNull())
            continue;
        const QString name = c->Category.toString();
        if (seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        names << name;
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });

    std::vector<TLabelMenuGroup> groups;
    for (const QString& name : names) {
        TLabelMenuGroup group{name, {}};
        const auto first =
            std::find_if(categories.begin(), categories.end(), [&](const TLabelMenuCategory& c) {
                return !c.Category.isNull() && c.Category.toString() == name;
            });
        if (first != categories.end() && !first->ID.isNull())
            for (const TLabelMenuDesign& d : designs)
                if (!d.CatID.isNull() && d.CatID.toLongLong() == first->ID.toLongLong())
                    group.Designs.push_back(d);
        groups.push_back(std::move(group));
    }
    return groups;
}

QString LabelMenuCaption(const QString& title) {
    QString caption = title;
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QStringList LabelTemplateNames(const QString& storedTemplate, const QStringList& contactFields,
                               const QStringList& identifiers) {
    const QString text = upper(storedTemplate);
    QStringList names;
    const auto consider = [&](const QString& name) {
        const QString u = upper(name).trimmed();
        if (!u.isEmpty() && !names.contains(u) && text.contains(QLatin1Char('[') + u + QLatin1Char(']')))
            names << u;
    };
    for (const QString& field : contactFields)
        consider(field);
    for (const QString& identifier : identifiers)
        consider(identifier);
    return names;
}

QStringList LabelQueryLines(const QStringList& required, const TLabelQueryFilter& filter, bool AllData,
                            qint64 seqNo, const QStringList& contactFields, const QStringList& identifiers) {
    QStringList columns = required;
    QStringList order;
    if (AllData && filter.Shown) {
        order = SplitCommaText(filter.OrderClause);
        for (const QString& field : order) {
            const QString name = upper(field).trimmed();
            // Only a plain name of a field or an expression can be a column of its own; the
            // order line takes the text as it stands either way.
            if (!containsName(contactFields, name) && !containsName(identifiers, name))
                continue;
            if (!columns.contains(name))
                columns << name;
        }
    }
    QStringList lines{QStringLiteral("SELECT"), CommaText(columns), QStringLiteral("FROM Contact")};
    const QString where = QStringLiteral("WHERE SeqNo=") + QString::number(seqNo);
    if (filter.Shown) {
        if (AllData) {
            if (!filter.ConditionsClause.trimmed().isEmpty())
                lines << QStringLiteral("WHERE") << filter.ConditionsClause;
        } else {
            lines << where;
        }
        if (!order.isEmpty()) {
            lines << QStringLiteral("ORDER BY") << CommaText(order);
            if (filter.OrderDir == 2)
                lines << QStringLiteral("DESC");
        }
    } else {
        if (!AllData)
            lines << where;
        lines << QStringLiteral("ORDER BY Ident");
    }
    return lines;
}

QHash<QString, QString> LabelRowValues(const TDataSet& data) {
    QHash<QString, QString> values;
    for (int i = 0; i < data.FieldCount(); ++i) {
        const TField* field = data.Fields(i);
        const QString name = upper(field->FieldName());
        if (values.contains(name))
            continue;
        QString value = field->AsString();
        if (field->DataType() == ftMemo)
            value.replace(QStringLiteral("\r\n"), QStringLiteral("\r"))
                .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        values.insert(name, value);
    }
    return values;
}

TLabelPlacer::TLabelPlacer(TMetaPages& pages, TcvLabelDefinition& labelDef, int FirstPage, int BlankLabels)
    : FPages(pages), FLabelDef(labelDef), FFirstPage(FirstPage), FPosition(BlankLabels - 1),
      FLastPage(FirstPage - 1) {}

void TLabelPlacer::Place(const TPaintLabel& paint) {
    ++FPosition;
    const int count = std::max(1, FLabelDef.Count());
    const int sheet = FPosition / count;
    FLabelDef.SetIndex(FPosition % count);
    if (FFirstPage + sheet != FPages.CurrentPage() || !FPages.MetaCanvas()) {
        // Sheets are added in order: the one for sheet s has the ID FirstPage + s.
        while (FLastPage < FFirstPage + sheet)
            FLastPage = FPages.AddPage(FLabelDef.PageWidth(), FLabelDef.PageHeight());
        FPages.RecordStart(FFirstPage + sheet, MM_TEXT);
    }
    TcvMetafileCanvas* canvas = FPages.MetaCanvas();
    const int x = static_cast<int>(std::trunc(FLabelDef.X1() / 25.4 * canvas->dpiX));
    const int y = static_cast<int>(std::trunc(FLabelDef.Y1() / 25.4 * canvas->dpiY));
    canvas->SetMapMode(MM_TEXT);
    paint(canvas->Painter(), QPoint(x, y), canvas->dpiX, canvas->dpiY);
    ++FPlaced;
}

void TLabelPlacer::Finish() {
    FPages.RecordStop();
}

void PlaceLabels(TRichTextDocument& templateDocument, TRichTextDocument& work, TDataSet* data, int quantity,
                 TLabelPlacer& placer, const std::function<void()>& step) {
    const auto placePages = [&](TRichTextDocument& document, int pages) {
        for (int p = 0; p < pages; ++p) {
            placer.Place([&](QPainter& canvas, const QPoint& topLeft, int dpiX, int dpiY) {
                document.PaintPageAt(canvas, p, topLeft, dpiX, dpiY);
            });
            if (step)
                step();
        }
    };
    if (!data) {
        const int pages = templateDocument.PageCount();
        for (int copy = 0; copy < quantity; ++copy)
            placePages(templateDocument, pages);
        return;
    }
    for (data->First(); !data->Eof(); data->Next()) {
        work.CopyFrom(templateDocument);
        work.ReplacePlaceholders(LabelRowValues(*data));
        work.Relayout();
        const int pages = work.PageCount();
        for (int copy = 0; copy < quantity; ++copy)
            placePages(work, pages);
    }
}
