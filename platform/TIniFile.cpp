/*
 * Edits an INI file line by line without disturbing what it does not change. Loading splits the
 * file into lines that keep their raw bytes and line ending beside the parsed kind, name and
 * value; lookups scan those lines in order, and saving joins the raw bytes again. Reads answer
 * from memory as of the last load. Writes and deletions first load the file again and save only
 * when something differs; their failures are thrown, while a failed load is merely recorded.
 */
#include "platform/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

bool SameName(const QString &a, const QString &b)
{
    // Qt folds case with Unicode tables, so "INTERAÇÃO" matches "interação".
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The decoded text is discarded; decoding is run only for the error state it leaves in the
// decoder.
bool IsValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString Shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// Refuses names that ParseLine would not read back the same: "a]b" would return as section "a".
void CheckSectionName(const QString &section)
{
    const QString name = section.trimmed();
    if (name.isEmpty() || HasLineBreak(name) || name.contains(QLatin1Char(']')))
        throw EIniFileError(QStringLiteral("Nome de seção inválido no arquivo INI: \"%1\"").arg(section));
}

// Refuses names that would change meaning when read back. Key "a=b" with value 1 would be stored
// as "a=b=1" and return as key "a" with value "b=1"; a leading ';' or '#' would make the line a
// comment, and '[' a section header.
void CheckKeyName(const QString &key)
{
    const QString name = key.trimmed();
    if (name.isEmpty() || HasLineBreak(name) || name.contains(QLatin1Char('=')) ||
        name.startsWith(QLatin1Char(';')) || name.startsWith(QLatin1Char('#')) ||
        name.startsWith(QLatin1Char('[')))
        throw EIniFileError(QStringLiteral("Nome de chave inválido no arquivo INI: \"%1\"").arg(key));
}

// A line break would turn the rest of the value into a line of its own, possibly a key or a
// header.
void CheckValue(const QString &key, const QString &value)
{
    if (HasLineBreak(value))
        throw EIniFileError(QStringLiteral("O valor da chave \"%1\" não pode ter quebras de linha").arg(key));
}

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName))
{
    Load();
}

// Resets all state first, so it can be called again at any time. A missing file counts as readable
// and empty, which lets the first write create it. An unreadable one leaves no lines and clears
// FReadable, which blocks writing.
void TIniFile::Load()
{
    FLines.clear();
    FLoadError.clear();
    FReadable = true;
    FBom = false;
    FEol = "\n";

    QFile file(FFileName);
    if (!file.exists())
        return;
    QByteArray data;
    // A folder also passes exists(), and is caught here to give a clearer message. The file is
    // opened without text translation so that "\r\n" reaches the loop below intact.
    if (QFileInfo(FFileName).isDir() || !file.open(QIODevice::ReadOnly)) {
        FReadable = false;
        FLoadError = QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                         .arg(Shown(FFileName), QFileInfo(FFileName).isDir() ? QStringLiteral("é uma pasta")
                                                                             : file.errorString());
        return;
    }
    data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        FReadable = false;
        FLoadError = QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                         .arg(Shown(FFileName), file.errorString());
        return;
    }

    // Left in place, the mark would stick to the first line and hide a '[' there. Save puts it
    // back.
    if (data.startsWith(Utf8Bom)) {
        FBom = true;
        data.remove(0, Utf8Bom.size());
    }

    bool eolChosen = false;
    int badLine = 0;
    qsizetype start = 0;
    // For "a\r\nb" the first pass stores "a" with ending "\r\n", the second stores "b" with an
    // empty ending. A final line break adds no extra empty line, so joining the lines gives back
    // the same bytes.
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        QByteArray raw = data.mid(start, nl < 0 ? -1 : nl - start);
        QByteArray eol;
        if (nl >= 0) {
            eol = "\n";
            if (raw.endsWith('\r')) {
                raw.chop(1);
                eol = "\r\n";
            }
            // The first line break found sets the ending for lines added later; existing lines
            // keep their own, even in a mixed file.
            if (!eolChosen) {
                FEol = eol;
                eolChosen = true;
            }
        }
        FLines.push_back(ParseLine(raw, eol));
        // Only the first bad line is reported, counted from 1. Its raw bytes are kept and the file
        // stays writable.
        if (badLine == 0 && !IsValidUtf8(FLines.back().Raw))
            badLine = int(FLines.size());
        start = nl < 0 ? data.size() : nl + 1;
    }
    if (badLine > 0)
        FLoadError = QStringLiteral("O arquivo \"%1\" não está em UTF-8 válido (linha %2)")
                         .arg(Shown(FFileName))
                         .arg(badLine);
}

// Lines that are neither a header nor a key keep TLine's default kind, so lookups pass over them
// while Save still writes them.
TIniFile::TLine TIniFile::ParseLine(QByteArray raw, QByteArray eol)
{
    TLine line;
    line.Raw = std::move(raw);
    line.Eol = std::move(eol);
    const QString text = QString::fromUtf8(line.Raw).trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return line;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // Text after the first ']' is left out of the name but stays in Raw: "[ Main ] x" is
        // section "Main".
        if (close > 0) {
            line.Kind = TLine::Section;
            line.Name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // The first '=' splits the line, so "a = b=c" is key "a" with value "b=c". A line starting
    // with '=' has no name and is not a key.
    if (eq > 0) {
        line.Kind = TLine::Key;
        line.Name = text.left(eq).trimmed();
        line.Value = text.mid(eq + 1).trimmed();
    }
    return line;
}

int TIniFile::FindSection(const QString &section) const
{
    const QString name = section.trimmed();
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].Kind == TLine::Section && SameName(FLines[i].Name, name))
            return int(i);
    return -1;
}

// Searches every block bearing the section's name, not just the first, and returns the first
// matching key, or -1. Keys above the first header belong to no section and are never found.
int TIniFile::FindKey(const QString &section, const QString &key) const
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    bool inSection = false;
    for (size_t i = 0; i < FLines.size(); ++i) {
        const TLine &line = FLines[i];
        if (line.Kind == TLine::Section)
            inSection = SameName(line.Name, sectionName);
        else if (inSection && line.Kind == TLine::Key && SameName(line.Name, keyName))
            return int(i);
    }
    return -1;
}

// A key that is present with nothing after '=' gives an empty string, not the default.
QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int i = FindKey(section, key);
    return i < 0 ? defaultValue : FLines[size_t(i)].Value;
}

// A missing key reads as empty text, which fails to convert and so gives the default, as do
// "12abc" and numbers outside the range of int. "0x1F" gives 31.
int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const QString text = ReadString(section, key, QString());
    // Hexadecimal "0x1F" is accepted as the Windows API does; anything else gives the default.
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                                : text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    // Other numbers count as true unless zero, so "2" is true and "00" false; a word such as "yes"
    // gives the default.
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

// Picks up what others wrote to the file since the last load, so saving does not undo it. Without
// the throw, an unreadable file would be replaced by one holding just the new lines. Line indexes
// and references taken before this call are no longer valid.
void TIniFile::ReloadForWrite()
{
    Load();
    if (!FReadable)
        throw EIniFileError(
            QStringLiteral("O arquivo \"%1\" não foi gravado porque não pôde ser lido antes: %2")
                .arg(Shown(FFileName), FLoadError));
}

// The line must be of kind Key, which guarantees an '='. With 8080, "Port = 80" becomes "Port =
// 8080"; anything after the old value, such as trailing spaces, goes with it.
void TIniFile::SetLineValue(TLine &line, const QString &value)
{
    // Keep the key and the spacing around '=' exactly as the person wrote them.
    qsizetype pos = line.Raw.indexOf('=') + 1;
    while (pos < line.Raw.size() && (line.Raw[pos] == ' ' || line.Raw[pos] == '\t'))
        ++pos;
    line.Raw = line.Raw.left(pos) + value.toUtf8();
    line.Value = value.trimmed();
}

// The arguments are checked before the file is touched. An existing key is changed in place, a new
// key joins its section, and a missing section is created.
void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    CheckSectionName(section);
    CheckKeyName(key);
    CheckValue(key, value);
    ReloadForWrite();

    const int existing = FindKey(section, key);
    if (existing >= 0) {
        TLine &line = FLines[size_t(existing)];
        // An unchanged value leaves the file unwritten.
        if (line.Value == value.trimmed())
            return;
        SetLineValue(line, value);
        Save();
        return;
    }

    const QByteArray newLine = key.trimmed().toUtf8() + '=' + value.toUtf8();
    const int header = FindSection(section);
    if (header < 0) {
        // A new section goes at the end, after one blank line as people usually leave one.
        if (!FLines.empty()) {
            // Without an ending on the last line, the new header would be glued to it, as in
            // "a=1[New]".
            if (FLines.back().Eol.isEmpty())
                FLines.back().Eol = FEol;
            if (!FLines.back().Raw.trimmed().isEmpty())
                FLines.push_back(ParseLine(QByteArray(), FEol));
        }
        FLines.push_back(ParseLine('[' + section.trimmed().toUtf8() + ']', FEol));
        FLines.push_back(ParseLine(newLine, FEol));
    } else {
        // After the last key of the section's first block, so comments and blank lines that
        // introduce the next section stay with it.
        size_t at = size_t(header) + 1;
        // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, at ends as
        // 2 and the new key goes before the blank line. In a section without keys it goes right
        // under the header.
        for (size_t i = at; i < FLines.size() && FLines[i].Kind != TLine::Section; ++i)
            if (FLines[i].Kind == TLine::Key)
                at = i + 1;
        if (FLines[at - 1].Eol.isEmpty())
            FLines[at - 1].Eol = FEol;
        FLines.insert(FLines.begin() + std::ptrdiff_t(at), ParseLine(newLine, FEol));
    }
    Save();
}

// Stores decimal text, so writing 31 over "0x1F" rewrites the line as "31".
void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return FindKey(section, key) >= 0;
}

// Lists sections in file order; repeated blocks appear once, in the spelling of the first.
QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const TLine &line : FLines)
        if (line.Kind == TLine::Section && !names.contains(line.Name, Qt::CaseInsensitive))
            names << line.Name;
    return names;
}

// Gathers the keys of all blocks with this name, matching what FindKey can reach.
QStringList TIniFile::ReadSection(const QString &section) const
{
    const QString sectionName = section.trimmed();
    QStringList keys;
    bool inSection = false;
    for (const TLine &line : FLines) {
        if (line.Kind == TLine::Section)
            inSection = SameName(line.Name, sectionName);
        else if (inSection && line.Kind == TLine::Key && !keys.contains(line.Name, Qt::CaseInsensitive))
            keys << line.Name;
    }
    return keys;
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    ReloadForWrite();
    bool changed = false;
    // Removes every duplicate, since deleting only the first would let the next one take effect.
    // The search restarts each time because erasing shifts the indexes.
    for (int i = FindKey(section, key); i >= 0; i = FindKey(section, key)) {
        FLines.erase(FLines.begin() + i);
        changed = true;
    }
    if (changed)
        Save();
}

// Drops each block of that name from its header up to the next header, including comments and
// blank lines in between, even those that introduce the following section.
void TIniFile::EraseSection(const QString &section)
{
    ReloadForWrite();
    const QString name = section.trimmed();
    bool changed = false;
    bool inSection = false;
    std::vector<TLine> kept;
    for (TLine &line : FLines) {
        if (line.Kind == TLine::Section)
            inSection = SameName(line.Name, name);
        if (inSection)
            changed = true;
        else
            kept.push_back(std::move(line));
    }
    FLines = std::move(kept);
    if (changed)
        Save();
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
// leaves the old file whole. The lines in memory keep the change after a throw, until the next
// load.
void TIniFile::Save() const
{
    QByteArray data;
    if (FBom)
        data += Utf8Bom;
    for (const TLine &line : FLines)
        data += line.Raw + line.Eol;

    // Unbuffered, so that a short write (disk full) shows in write()'s result; a buffered
    // QSaveFile can miss it on flush and commit a truncated file.
    QSaveFile file(FFileName);
    QString error;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
    } else if (file.write(data) != data.size()) {
        error = file.error() != QFileDevice::NoError ? file.errorString()
                                                     : QStringLiteral("gravação incompleta (disco cheio?)");
        // Discards the partial temporary file so that it can never replace the real one.
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    }
    if (!error.isEmpty())
        throw EIniFileError(
            QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(Shown(FFileName), error));
}
