/*
 * Turns CSV text or a UTF-8 file into rows of an in-memory table, all or nothing. Both entry
 * points empty the importer, cut the input into lines and hand over to Importar, which makes
 * columns from the first line and passes later lines through KeepEmptyValues, Split and TrimValue
 * into one row each. The separator is read during the run, so it has to be set before importing.
 * The lines and the table are shared by these steps, and a failure at any stage leaves both empty.
 */
#include "engine/uCSV.Import.h"

#include <QFile>
#include <optional>

namespace {

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Splits one line into its pieces (see the header for the rules). No value when a quote is
// left open: the rest of the line would silently merge into one value.
std::optional<QStringList> Split(const QString &Line, QChar Sep, bool SkipLeadingSpaces)
{
    QStringList pieces;
    QString piece;
    // Null while no quote is open; otherwise the kind that must close the stretch, so an
    // apostrophe inside double quotes is plain text.
    QChar quote;
    bool atStart = true;
    for (const QChar c : Line) {
        if (quote.isNull()) {
            if (c == Sep || IsLineBreak(c)) {
                if (!piece.isEmpty())
                    pieces.append(piece);
                piece.clear();
                atStart = true;
                continue;
            }
            // Only spaces before the first kept character of a piece go: "a;  b c" gives "a" and
            // "b c".
            if (atStart && SkipLeadingSpaces && c == QLatin1Char(' '))
                continue;
            if (IsQuote(c))
                quote = c;
        } else if (c == quote) {
            quote = QChar();
        }
        atStart = false;
        piece.append(c);
    }
    if (!quote.isNull())
        return std::nullopt;
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Puts a space between every two adjacent separators outside quotes, so that the empty value
// between them survives the splitting (which produces no empty pieces).
QString KeepEmptyValues(const QString &Line, QChar Sep)
{
    // With ';' the line "a;;b" becomes "a; ;b". Split then yields the lone space as a piece and
    // TrimValue empties it, so "b" stays in the third column.
    QString result;
    result.reserve(Line.size() + 16);
    QChar quote;
    bool lastWasSep = false;
    for (const QChar c : Line) {
        if (quote.isNull()) {
            if (c == Sep) {
                if (lastWasSep)
                    result.append(QLatin1Char(' '));
                lastWasSep = true;
                result.append(c);
                continue;
            }
            if (IsQuote(c))
                quote = c;
        } else if (c == quote) {
            quote = QChar();
        }
        lastWasSep = false;
        result.append(c);
    }
    return result;
}

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

// Blanks (the no-break space too) and control characters are removed at both ends.
QString TrimValue(const QString &S)
{
    qsizetype start = 0;
    qsizetype end = S.size();
    while (start < end && IsBlankOrControl(S.at(start)))
        ++start;
    while (end > start && IsBlankOrControl(S.at(end - 1)))
        --end;
    return S.mid(start, end - start);
}

// Quotes have no effect here, so a quoted value cannot run over a line break: its first half
// reaches Split with an open quote and the import fails.
QStringList SplitLines(const QString &Text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!IsLineBreak(c))
            continue;
        lines.append(Text.mid(start, i - start));
        // CR LF is one break; without this skip the LF would add an empty line, which
        // ImportarLinha rejects.
        if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < Text.size())
        lines.append(Text.mid(start));
    return lines;
}

} // namespace

TCSVImport::TCSVImport() : FSeparador(QLatin1Char(';')) {}

void TCSVImport::Reset()
{
    FLinhas.clear();
    FRegistros.Clear();
}

bool TCSVImport::ImportarCSV_viaTexto(const QString &PConteudo)
{
    Reset();
    FLinhas = SplitLines(PConteudo);
    return Importar();
}

bool TCSVImport::ImportarCSV_viaArquivo(const QString &PArquivo)
{
    Reset();
    QFile file(PArquivo);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // The UTF-8 byte-order mark must not become part of the first column's name.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    FLinhas = SplitLines(QString::fromUtf8(data));
    return Importar();
}

bool TCSVImport::Importar()
{
    // A quote or a line break cannot separate values: it would be taken as something else first.
    if (FSeparador.isNull() || IsQuote(FSeparador) || IsLineBreak(FSeparador) || FLinhas.isEmpty()) {
        Reset();
        return false;
    }

    const std::optional<QStringList> names = Split(FLinhas.first(), FSeparador, true);
    if (!names || names->isEmpty()) {
        Reset();
        return false;
    }
    // The table raises on a bad definition such as a repeated name; callers get a plain false
    // instead.
    try {
        for (const QString &name : *names)
            FRegistros.AddFieldDef(name, ColumnWidth);
        FRegistros.CreateTable();
    } catch (const Exception &) {
        Reset();
        return false;
    }

    for (int i = 1; i < FLinhas.size(); ++i) {
        if (!ImportarLinha(FLinhas.at(i))) {
            Reset();
            return false;
        }
    }
    return true;
}

bool TCSVImport::ImportarLinha(const QString &PLinha)
{
    const std::optional<QStringList> values = Split(KeepEmptyValues(PLinha, FSeparador), FSeparador, false);
    if (!values || values->isEmpty())
        return false;
    FRegistros.Append();
    try {
        const int count = std::min<int>(values->size(), FRegistros.FieldCount());
        for (int i = 0; i < count; ++i)
            FRegistros.SetField(i, TrimValue(values->at(i)));
        FRegistros.Post();
    } catch (const Exception &) {
        // Drops the half-filled row, so the table is no longer in the middle of an append when
        // Importar resets it.
        FRegistros.Cancel();
        return false;
    }
    return true;
}
