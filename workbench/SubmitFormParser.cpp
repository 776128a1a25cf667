/*
 * Finds the forms of an HTML page that take a site's address, reads each one's target, fields,
 * hidden values and select options, and classifies its category list. Pieces cuts a page at each
 * "</FOR" marker, and Qualifies keeps the pieces with a NAME setting whose value begins with URL
 * or NEWURL. Parse runs tagPass over a piece: each tag is upper-cased into one reused buffer and
 * handed to readTag. The names found in the options become a bitmask, from which SchemeOfNames and
 * FallbackOfNames pick the category scheme and fallback. SelectReader reads select blocks from
 * text that may arrive in several Appends, keeping absolute positions offset by m_base.
 */
#include "workbench/SubmitFormParser.h"

#include "platform/Ansi.h"
#include "platform/HttpClientBase.h"
#include "workbench/EngineRecord.h"

#include <utility>

namespace {

// A page of this FFA network shows its form on one host and takes submissions on another.
const QString kFfaNetworkHost = QStringLiteral("ffa-links.example");
const QString kFfaNetworkPostHost = QStringLiteral("post.ffa-links.example");

// The role string as DefaultPatterns spells it; FieldOfRole has no entry for it, so category
// patterns only take effect in readTag's select branch.
const QString kCatagoryRole = QStringLiteral("catagory");

// Only space and tab count here; Parse has already removed line breaks, and isOptionTagAt checks
// them separately.
bool isBlank(QChar ch) { return ch == u' ' || ch == u'\t'; }

// Where the value after the key found at `at` begins: after "=" with any blanks around it; -1
// when no "=" follows the key.
qsizetype valueAfterKey(QStringView upper, qsizetype at, qsizetype keySize)
{
    // Example: upper "NAME = \"URL\"" with at 0 and keySize 4 skips the blank to the "=" at 5 and
    // the next blank, returning 7, where the quote stands; callers skip any quote themselves.
    qsizetype i = at + keySize;
    while (i < upper.size() && isBlank(upper[i]))
        ++i;
    // A key followed by anything but blanks and "=" (as in "NAMED") gives -1, so the caller tries
    // the key's next occurrence.
    if (i >= upper.size() || upper[i] != u'=')
        return -1;
    ++i;
    while (i < upper.size() && isBlank(upper[i]))
        ++i;
    return i;
}

// Where the value of the first attribute key (an upper-case marker such as "NAME" or "ALUE",
// found as a substring) begins. -1 when no key has "=".
qsizetype valueStart(QStringView upper, QStringView key)
{
    // Keys match as substrings, so "NAME" also hits inside "USERNAME" or "SELECT NAME". Stepping
    // one past each hit tries overlapping occurrences, and the first one followed by "=" wins.
    for (qsizetype at = upper.indexOf(key); at >= 0; at = upper.indexOf(key, at + 1))
        if (const qsizetype value = valueAfterKey(upper, at, key.size()); value >= 0)
            return value;
    return -1;
}

bool hasKey(QStringView upper, QStringView key) { return valueStart(upper, key) >= 0; }

// Some key = value setting of the text has a value that begins with value, quoted or bare.
bool hasSetting(QStringView upper, QStringView key, QStringView value)
{
    // Unlike valueStart, every occurrence with "=" is tried, so a later setting of the same key
    // can still match. The value must be upper case, since upper is compared.
    for (qsizetype at = upper.indexOf(key); at >= 0; at = upper.indexOf(key, at + 1)) {
        qsizetype i = valueAfterKey(upper, at, key.size());
        if (i < 0)
            continue;
        // One opening quote is skipped and the closing one is not looked for, so this is a prefix
        // test: "URL" also matches a value of "URLNAME".
        if (i < upper.size() && (upper[i] == u'"' || upper[i] == u'\''))
            ++i;
        // At the end of the text the slice is empty and matches no non-empty value.
        if (upper.sliced(i).startsWith(value))
            return true;
    }
    return false;
}

// The value of the first key = value setting: a double- or single-quoted value ends at its
// quote, a bare one at a double quote; each also ends at a blank or ">", or at the tag's end.
// Empty when the key is absent.
QStringView readAfter(QStringView tag, QStringView upper, QStringView key)
{
    // Positions found in upper index tag directly; upperInto keeps both the same length, character
    // for character.
    qsizetype begin = valueStart(upper, key);
    if (begin < 0)
        return QStringView();
    // A bare value keeps '"' as its end mark, so it stops at a double quote as well as at a blank
    // or ">".
    QChar quote = u'"';
    if (begin < tag.size() && (tag[begin] == u'"' || tag[begin] == u'\''))
        quote = tag[begin++];
    qsizetype end = begin;
    // Example: in `<input name=email size=30>` the value starts at "e" and stops at the blank,
    // giving "email". A quoted value still ends at its first blank, so name='a b' gives "a".
    while (end < tag.size() && tag[end] != quote && !isBlank(tag[end]) && tag[end] != u'>')
        ++end;
    return tag.sliced(begin, end - begin);
}

// Upper case, as Ansi::StartsWithUpper and IndexOfUpper compare against it.
constexpr QStringView kOptionOpen = u"<OPTION";

// "<OPTION" (any case) followed by the end of the tag name.
bool isOptionTagAt(QStringView text, qsizetype at)
{
    // A tag name must be followed by one of the listed characters, so "<OPTIONS" does not count.
    // "<OPTION" at the very end of the text is not taken yet; SelectReader looks again once more
    // text arrives.
    if (!Ansi::StartsWithUpper(text.sliced(at), kOptionOpen))
        return false;
    const qsizetype after = at + kOptionOpen.size();
    if (after >= text.size())
        return false;
    const QChar ch = text[after];
    return isBlank(ch) || ch == u'>' || ch == u'/' || ch == u'\r' || ch == u'\n';
}

// The next option tag in [from, end), or -1.
qsizetype findOptionTag(QStringView text, qsizetype from, qsizetype end)
{
    // Only text before end is searched, so a tag whose name reaches end is not found until the
    // limit moves on.
    const QStringView block = text.first(end);
    for (qsizetype at = Ansi::IndexOfUpper(block, kOptionOpen, from); at >= 0;
         at = Ansi::IndexOfUpper(block, kOptionOpen, at + 1))
        if (isOptionTagAt(block, at))
            return at;
    return -1;
}

// The tag's AsciiUpper form, written over the last one's so that a pass over many tags allocates
// once.
void upperInto(QStringView tag, QString &upper)
{
    // Resizing to exactly the tag's size keeps each upper index equal to its tag index; the buffer
    // grows only past the longest tag seen.
    upper.resize(tag.size());
    QChar *d = upper.data();
    for (qsizetype i = 0; i < tag.size(); ++i)
        d[i] = Ansi::AsciiUpper(tag[i]);
}

// The thirty-name set, scheme 2 in SchemeOfNames; its order gives the first bit numbers in
// knownNames.
const QStringList &thirtyNames()
{
    static const QStringList names = {
        QStringLiteral("Automotive"),     QStringLiteral("Business"),      QStringLiteral("Communications"),
        QStringLiteral("Community"),      QStringLiteral("Computers"),     QStringLiteral("Consumer"),
        QStringLiteral("Education"),      QStringLiteral("Employment"),    QStringLiteral("Entertainment"),
        QStringLiteral("Finance"),        QStringLiteral("Government"),    QStringLiteral("Health"),
        QStringLiteral("Internet"),       QStringLiteral("Manufacturing"), QStringLiteral("Media"),
        QStringLiteral("Medical"),        QStringLiteral("Miscellaneous"), QStringLiteral("News"),
        QStringLiteral("Opportunities"),  QStringLiteral("Personal"),      QStringLiteral("Politics"),
        QStringLiteral("Publishing"),     QStringLiteral("Recreation"),    QStringLiteral("Reference"),
        QStringLiteral("Religion"),       QStringLiteral("Sci-Tech"),      QStringLiteral("Services"),
        QStringLiteral("Transportation"), QStringLiteral("Travel"),        QStringLiteral("Web_Stuff")};
    return names;
}

// The ten-name set, scheme 1. "Web Stuff" is spelled with a blank, unlike "Web_Stuff" above, so it
// gets a bit of its own.
const QStringList &tenNames()
{
    static const QStringList names = {QStringLiteral("Business"),   QStringLiteral("Computers"),
                                      QStringLiteral("Education"),  QStringLiteral("Entertainment"),
                                      QStringLiteral("Government"), QStringLiteral("Personal"),
                                      QStringLiteral("Health"),     QStringLiteral("Recreation"),
                                      QStringLiteral("Web Stuff"),  QStringLiteral("Miscellaneous")};
    return names;
}

// The seven-name set, scheme 0; each of its names also appears in both larger sets.
const QStringList &sevenNames()
{
    static const QStringList names = {QStringLiteral("Business"),     QStringLiteral("Computers"),
                                      QStringLiteral("Education"),    QStringLiteral("Entertainment"),
                                      QStringLiteral("Government"),   QStringLiteral("Personal"),
                                      QStringLiteral("Miscellaneous")};
    return names;
}

// Every name the scheme sets and the fallback look for, one bit each.
const QStringList &knownNames()
{
    // Built once: the thirty names, then those of the ten and "Other" not yet present. That adds
    // "Web Stuff" and "Other", 32 names in all, so bits 0 to 31 of a quint64.
    static const QStringList names = [] {
        QStringList all = thirtyNames();
        for (const QString &name : tenNames() + QStringList{QStringLiteral("Other")})
            if (!all.contains(name))
                all.append(name);
        return all;
    }();
    return names;
}

quint64 maskOf(const QStringList &names)
{
    // Each name sets the bit of its index in knownNames; it is called only with names from that
    // list.
    quint64 mask = 0;
    for (const QString &name : names)
        mask |= quint64(1) << knownNames().indexOf(name);
    return mask;
}

constexpr QStringView kNbsp = u"&nbsp;";

// The length of the longest known name, 14 from names such as "Transportation", computed once;
// NamesSeen backs up one less than this.
qsizetype longestName()
{
    static const qsizetype longest = [] {
        qsizetype size = 0;
        for (const QString &name : knownNames())
            size = qMax(size, name.size());
        return size;
    }();
    return longest;
}

// Cut before the first "&nbsp;" and trimmed of blanks and line breaks.
QStringView optionText(QStringView text)
{
    // Example: "  Business&nbsp;(12)" gives "Business".
    const qsizetype space = text.indexOf(kNbsp);
    if (space >= 0)
        text = text.first(space);
    return text.trimmed();
}

} // namespace

// Each row pairs an upper-case input-name prefix with a role. Inputs match by prefix, so short
// rows such as "Q" or "TEL" take any name starting that way, and one input may fill several fields
// ("URLNAME" fits both "URL" and "URLNAME").
QList<SubmitFormParser::Pattern> SubmitFormParser::DefaultPatterns()
{
    static const char *const rows[][2] = {{"URL", "url"},
                                          {"NEWURL", "url"},
                                          {"Q", "url"},
                                          {"QUERY", "url"},
                                          {"PAGE", "url"},
                                          {"LINKADDR", "url"},
                                          {"EMAIL", "email"},
                                          {"CONTACT_EMAIL", "email"},
                                          {"FROM", "email"},
                                          {"REPLY_EMAIL", "email"},
                                          {"NAME", "name"},
                                          {"CONTACT_NAME", "name"},
                                          {"CONTACT", "name"},
                                          {"REALNAME", "name"},
                                          {"USRNAME", "name"},
                                          {"SECTION", "catagory"},
                                          {"SELECTION", "catagory"},
                                          {"CATAGORY", "catagory"},
                                          {"CATEGORY", "catagory"},
                                          {"TITLE", "title"},
                                          {"SITENAME", "title"},
                                          {"URLNAME", "title"},
                                          {"SITETITLE", "title"},
                                          {"DESCRIPTION", "description"},
                                          {"TEL", "phone"},
                                          {"PHONE", "phone"},
                                          {"FAX", "fax"},
                                          {"CITY", "city"},
                                          {"KEYWORDS", "keywords"},
                                          {"ZIP", "zip"},
                                          {"STATE", "state"},
                                          {"COUNTRY", "country"},
                                          {"ADDRESS", "address"}};
    // The rows are ASCII literals, so Latin-1 conversion is exact.
    QList<Pattern> patterns;
    for (const auto &row : rows)
        patterns.append({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
    return patterns;
}

QList<SubmitFormParser::Pattern> SubmitFormParser::PatternsFrom(const QStringList &names,
                                                                const QStringList &roles)
{
    QList<Pattern> patterns;
    // Names and roles pair by index; entries beyond the shorter list are ignored.
    for (qsizetype i = 0; i < names.size() && i < roles.size(); ++i)
        patterns.append({names[i], roles[i]});
    return patterns;
}

SubmitFormParser::SubmitFormParser(QList<Pattern> patterns) : m_patterns(std::move(patterns)) {}

int SubmitFormParser::FieldOfRole(const QString &role)
{
    using namespace EngineRecord;
    // Built once. Each role maps to an EngineRecord field; "catagory" has no entry.
    static const QMap<QString, int> fields = {
        {QStringLiteral("url"), Url_Name},          {QStringLiteral("email"), Email_Name},
        {QStringLiteral("name"), Your_Name},        {QStringLiteral("title"), Title_Name},
        {QStringLiteral("description"), Desc_Name}, {QStringLiteral("phone"), Phone_Name},
        {QStringLiteral("fax"), Fax_Name},          {QStringLiteral("city"), City_Name},
        {QStringLiteral("keywords"), Key1_Name},    {QStringLiteral("zip"), Zip_Name},
        {QStringLiteral("state"), State_Name},      {QStringLiteral("country"), Country_Name},
        {QStringLiteral("address"), Address1_name}};
    // An unknown role gives -1, which readTag skips.
    return fields.value(role, -1);
}

QList<QStringView> SubmitFormParser::Pieces(QStringView page)
{
    // The prefix of "</FORM", found in any case.
    static constexpr QStringView marker = u"</FOR";
    QList<QStringView> pieces;
    qsizetype begin = 0;
    // Each piece ends just before a marker, and the next one starts at it. So "a</form>b</form>c"
    // gives "a", "</form>b" and "</form>c"; a page without a marker, even an empty one, gives one
    // piece. The views point into page.
    for (qsizetype at = Ansi::IndexOfUpper(page, marker); at >= 0; at = Ansi::IndexOfUpper(page, marker, at + 1)) {
        pieces.append(page.sliced(begin, at - begin));
        begin = at;
    }
    pieces.append(page.sliced(begin));
    return pieces;
}

QStringList SubmitFormParser::CutPage(const QString &page)
{
    // Copies the pieces, which would otherwise be views into the caller's string.
    QStringList pieces;
    for (const QStringView piece : Pieces(page))
        pieces.append(piece.toString());
    return pieces;
}

bool SubmitFormParser::Qualifies(QStringView piece)
{
    // Some NAME = setting has a value that begins with URL or NEWURL, quoted or bare. Every "=" is
    // looked at from its NAME backwards, which finds the same settings as a search for each NAME
    // that is followed by one, without an upper-cased copy of the piece.
    static constexpr QStringView key = u"NAME";
    // Example: in `<input type=text name = "url">` the first "=" follows TYPE and is skipped. At
    // the second, the backward walk passes the blank and finds NAME, and the value after the blank
    // and quote begins with "url", so the piece qualifies.
    for (qsizetype eq = piece.indexOf(u'='); eq >= 0; eq = piece.indexOf(u'=', eq + 1)) {
        qsizetype keyEnd = eq;
        while (keyEnd > 0 && isBlank(piece[keyEnd - 1]))
            --keyEnd;
        // Only the four characters before the blanks are checked, so "USERNAME=" counts as a NAME
        // setting too, as a substring search would find.
        if (keyEnd < key.size() || !Ansi::StartsWithUpper(piece.sliced(keyEnd - key.size()), key))
            continue;
        qsizetype i = eq + 1;
        while (i < piece.size() && isBlank(piece[i]))
            ++i;
        if (i < piece.size() && (piece[i] == u'"' || piece[i] == u'\''))
            ++i;
        const QStringView value = piece.sliced(i);
        if (Ansi::StartsWithUpper(value, u"URL") || Ansi::StartsWithUpper(value, u"NEWURL"))
            return true;
    }
    return false;
}

// Keeps, as copies, only the pieces that Qualifies accepts, in page order.
QStringList SubmitFormParser::SubmitForms(const QString &page)
{
    QStringList forms;
    for (const QStringView piece : Pieces(page))
        if (Qualifies(piece))
            forms.append(piece.toString());
    return forms;
}

SubmitFormParser::Form SubmitFormParser::Parse(const QString &piece, const QString &pageUrl,
                                               const Options &options) const
{
    // A piece without line breaks and NULs, as the crawler hands them in, is read where it lies.
    QString cleaned;
    QStringView text = piece;
    // Removing line breaks joins tags that were split over lines, so each tag is read as one.
    if (piece.contains(u'\n') || piece.contains(u'\r') || piece.contains(QChar(u'\0'))) {
        cleaned = piece;
        cleaned.remove(u'\n');
        cleaned.remove(u'\r');
        cleaned.remove(QChar(u'\0'));
        text = cleaned;
    }

    Form form;
    // Fills action, post, fields, hidden and the options taken from option tags' VALUE settings.
    tagPass(text, form, pageUrl, options.onTag);
    quint64 seen = 0;
    for (const QString &option : std::as_const(form.options))
        seen |= NamesIn(option);
    // A caller-supplied reader contributes only its names; its options are not added to the form.
    if (options.selects) {
        seen |= options.selects->NamesSeen();
    } else {
        SelectReader selects;
        // The local reader adds each option's text between tags, so form.options may hold both
        // VALUE settings and visible texts.
        selects.Append(options.selectText ? QStringView(*options.selectText) : text);
        form.options += selects.Options();
        seen |= selects.NamesSeen();
    }
    // Every name from both sources counts toward the scheme and the fallback.
    form.scheme = SchemeOfNames(seen);
    form.fallback = FallbackOfNames(seen);
    return form;
}

void SubmitFormParser::tagPass(QStringView piece, Form &form, const QString &pageUrl, const TagHook &onTag) const
{
    QString upper;
    qsizetype at = piece.indexOf(u'<');
    while (at >= 0) {
        const qsizetype close = piece.indexOf(u'>', at + 1);
        // A tag runs from "<" to the next ">" inclusive, or to the piece's end when unclosed; a
        // "<" inside it belongs to it. Example: "<a><b" gives "<a>", then "<b".
        const qsizetype end = close < 0 ? piece.size() : close + 1;
        const QStringView tag = piece.sliced(at, end - at);
        upperInto(tag, upper);
        readTag(tag, upper, form, pageUrl);
        // The hook gets how far the pass has read and the piece's size.
        if (onTag)
            onTag(end, piece.size());
        // After an unclosed tag end equals the size, so the search finds nothing and the loop
        // ends.
        at = piece.indexOf(u'<', end);
    }
}

void SubmitFormParser::readTag(QStringView tag, QStringView upper, Form &form, const QString &pageUrl) const
{
    static constexpr QStringView nameKey = u"NAME";
    // Matched as a substring, it finds the value attribute "VALUE" in the upper-case tag.
    static constexpr QStringView valueKey = u"ALUE";

    // A tag may enter several of the branches below. One with a METHOD setting and a non-empty
    // ACTION sets both post and action, so a later form tag overwrites an earlier one; post is
    // true only when the method value begins with POST.
    if (hasKey(upper, u"METHOD")) {
        const QStringView action = readAfter(tag, upper, u"ACTION");
        if (!action.isEmpty()) {
            form.post = hasSetting(upper, u"METHOD", u"POST");
            form.action = AbsoluteAction(action.toString(), pageUrl);
        }
    }

    // These are plain substring tests on the whole tag, so "HIDDEN" anywhere, even inside a value,
    // excludes the input.
    if (upper.contains(u"INPUT") && !upper.contains(u"HIDDEN") && !hasSetting(upper, u"TYPE", u"SUBMIT")) {
        const QStringView name = readAfter(tag, upper, nameKey);
        QString nameText;
        for (const Pattern &row : m_patterns) {
            // An empty pattern would match every named input.
            if (row.name.isEmpty() || !hasSetting(upper, nameKey, row.name))
                continue;
            const int field = FieldOfRole(row.role);
            if (field < 0)
                continue;
            // The name is converted once, only when some pattern matches.
            if (nameText.isNull())
                nameText = name.toString();
            // Each matching pattern files the input's name under its role's field.
            form.fields.insert(field, nameText);
        }
    }

    // Appends "&name=value" in tag order: `<input type=hidden name=id value=7>` adds "&id=7".
    if (hasSetting(upper, u"TYPE", u"HIDDEN") && hasKey(upper, nameKey) && hasKey(upper, valueKey)) {
        form.hidden += u'&';
        form.hidden += readAfter(tag, upper, nameKey);
        form.hidden += u'=';
        form.hidden += readAfter(tag, upper, valueKey);
    }

    // A text area needs its whole name to equal a pattern name, in any case, not just to begin
    // with it.
    if (upper.contains(u"TEXTAREA") && hasKey(upper, nameKey)) {
        const QStringView name = readAfter(tag, upper, nameKey);
        for (const Pattern &row : m_patterns) {
            const int field = FieldOfRole(row.role);
            if (field >= 0 && Ansi::EqualsUpper(name, row.name))
                form.fields.insert(field, name.toString());
        }
    }

    // Only a name right after the tag word counts (one blank), as lists of other selects do not.
    if (hasKey(upper, u"SELECT NAME")) {
        // Only patterns with the category role count, and the select's name is filed under
        // Catagory_Name.
        const QStringView name = readAfter(tag, upper, nameKey);
        for (const Pattern &row : m_patterns)
            if (row.role == kCatagoryRole && Ansi::EqualsUpper(name, row.name))
                form.fields.insert(EngineRecord::Catagory_Name, name.toString());
    }

    // Either the tag starts with "<OPTION" or it holds "OPTION VALUE" anywhere; a VALUE setting is
    // required.
    if ((isOptionTagAt(upper, 0) || upper.contains(u"OPTION VALUE")) && hasKey(upper, valueKey))
        form.options.append(readAfter(tag, upper, valueKey).toString());
}

void SubmitFormParser::SelectReader::take(QStringView option)
{
    // An option that is empty once cut and trimmed is dropped.
    const QStringView text = optionText(option);
    if (text.isEmpty())
        return;
    // All texts share one buffer, and m_optionEnds marks where each ends.
    m_optionText += text;
    m_optionEnds.append(m_optionText.size());
    m_seen |= NamesIn(text);
}

QStringView SubmitFormParser::SelectReader::tail() const
{
    // The last option of a still-open block, running from m_tailFrom (absolute, hence minus
    // m_base) to the current end of the text.
    return m_tailFrom < 0 ? QStringView() : optionText(QStringView(m_text).sliced(m_tailFrom - m_base));
}

QStringList SubmitFormParser::SelectReader::Options() const
{
    QStringList options;
    options.reserve(m_optionEnds.size() + 1);
    // Example: texts "Business" and "News" make "BusinessNews" with ends 8 and 12, which slice
    // back into the two texts.
    qsizetype begin = 0;
    for (const qsizetype end : m_optionEnds) {
        options.append(m_optionText.sliced(begin, end - begin));
        begin = end;
    }
    if (const QStringView last = tail(); !last.isEmpty())
        options.append(last.toString());
    return options;
}

quint64 SubmitFormParser::SelectReader::NamesSeen() const
{
    if (m_tailFrom < 0)
        return m_seen;
    // The last option grows with the text: only what came since the last call is read, from the
    // few characters before it that a name may begin in. No name begins or ends with a blank, so
    // the option's trimming changes nothing here.
    if (m_tailNamesFrom != m_tailFrom) {
        // A new tail start discards what was read of the previous tail.
        m_tailNamesFrom = m_tailFrom;
        m_tailNamesTo = m_tailFrom;
        m_tailCut = false;
        m_tailNames = 0;
    }
    const qsizetype size = m_base + m_text.size();
    if (!m_tailCut && m_tailNamesTo < size) {
        // Backing up 13 characters finds a name that straddles the previous end: read up to 100
        // with text now at 120, it reads from 87. ORing bits makes the reread harmless.
        const qsizetype from = qMax(m_tailFrom, m_tailNamesTo - (longestName() - 1));
        QStringView part = QStringView(m_text).sliced(from - m_base, size - from);
        // The option's text ends at "&nbsp;", so once one is seen, later growth is not read.
        if (const qsizetype space = part.indexOf(kNbsp); space >= 0) {
            part = part.first(space);
            m_tailCut = true;
        }
        m_tailNames |= NamesIn(part);
        m_tailNamesTo = size;
    }
    return m_seen | m_tailNames;
}

void SubmitFormParser::SelectReader::AppendForm(QStringView form)
{
    // The line break keeps the last word of one form from joining the first word of the next into
    // a name.
    Append(form);
    Append(u"\r\n");
}

// A copy with line breaks removed; unlike Parse, NULs stay.
QString SubmitFormParser::FormLine(QStringView piece)
{
    QString line = piece.toString();
    line.remove(u'\n');
    line.remove(u'\r');
    return line;
}

qsizetype SubmitFormParser::SelectReader::looked(qsizetype from, qsizetype found, qsizetype end)
{
    // Adds the characters a search passed over, up to just past the hit or up to end on a miss,
    // never a negative count.
    m_examined += qMax<qsizetype>(0, (found < 0 ? end : found + 1) - from);
    return found;
}

qsizetype SubmitFormParser::SelectReader::findUpper(QStringView marker, qsizetype from, qsizetype end)
{
    // Positions outside are absolute, so m_base is taken off for the search and added back to the
    // hit, which must lie before end.
    const qsizetype at = Ansi::IndexOfUpper(QStringView(m_text).first(end - m_base), marker, from - m_base);
    return looked(from, at < 0 ? at : at + m_base, end);
}

qsizetype SubmitFormParser::SelectReader::findChar(QChar ch, qsizetype from, qsizetype end)
{
    const qsizetype at = QStringView(m_text).first(end - m_base).indexOf(ch, from - m_base);
    return looked(from, at < 0 ? at : at + m_base, end);
}

qsizetype SubmitFormParser::SelectReader::findOption(qsizetype from, qsizetype end)
{
    // Absolute positions become offsets into m_text, and a hit is made absolute again.
    const qsizetype at = findOptionTag(m_text, from - m_base, end - m_base);
    return looked(from, at < 0 ? at : at + m_base, end);
}

void SubmitFormParser::SelectReader::Append(QStringView text)
{
    static constexpr QStringView selectOpen = u"<SELECT";
    static constexpr QStringView selectClose = u"</SELECT";
    m_text += text;
    // Any tail is cleared; it is set again only if a block is still open below.
    m_tailFrom = -1;
    const qsizetype size = m_base + m_text.size();

    for (;;) {
        if (m_blockStart < 0) {
            const qsizetype start = findUpper(selectOpen, m_searchFrom, size);
            if (start < 0) {
                // A marker cut by the text's end is found once the rest arrives.
                m_searchFrom = qMax<qsizetype>(m_searchFrom, size - selectOpen.size() + 1);
                break;
            }
            m_blockStart = start;
            m_pos = start;
            m_closeFrom = start + selectOpen.size();
            m_optionAt = m_tagEnd = -1;
            // A new block: no option tag or tag end is known yet, and every search starts from the
            // block's "<SELECT".
            m_optionFrom = m_tagEndFrom = m_nextFrom = start;
        }
        const qsizetype close = findUpper(selectClose, m_closeFrom, size);
        const bool open = close < 0;
        if (open)
            m_closeFrom = qMax<qsizetype>(m_closeFrom, size - selectClose.size() + 1);
        // A closed block ends just past "</SELECT"; an open one, at the text's end.
        const qsizetype end = open ? size : close + selectClose.size();

        // Each turn consumes one tag of the block, whatever tag it is, while an option lies ahead.
        // What a search of an open block did not find is looked for again only in the text that
        // came since: a select left open would otherwise be read again for every later form.
        for (;;) {
            // Example: "<select><option>A<option>B</select>" takes the empty text after "<select>"
            // (dropped), "A", then "B" before "</select". No option tag follows, so the loop ends.
            if (m_optionAt < m_pos) {
                const qsizetype from = qMax(m_pos, m_optionFrom);
                m_optionAt = findOption(from, end);
                if (m_optionAt < 0) {
                    // An option tag cut by the text's end is found once the rest arrives.
                    m_optionFrom = open ? qMax<qsizetype>(from, end - kOptionOpen.size()) : end;
                    break;
                }
            }
            if (m_tagEnd < m_pos) {
                m_tagEnd = findChar(u'>', qMax(m_pos, m_tagEndFrom), end);
                if (m_tagEnd < 0) {
                    // In a closed block the text is final, so searches resume only past end.
                    m_tagEndFrom = end;
                    break;
                }
            }
            const qsizetype next = findChar(u'<', qMax(m_tagEnd + 1, m_nextFrom), end);
            if (next < 0) {
                m_nextFrom = end;
                // Runs to the block's end: final only once the block is closed.
                if (open) {
                    // The text after the last tag may still grow, so it stays a tail rather than
                    // an option.
                    m_tailFrom = m_tagEnd + 1;
                } else {
                    take(QStringView(m_text).sliced(m_tagEnd + 1 - m_base, end - m_tagEnd - 1));
                    m_pos = end;
                }
                break;
            }
            take(QStringView(m_text).sliced(m_tagEnd + 1 - m_base, next - m_tagEnd - 1));
            m_pos = next;
        }
        if (open)
            break;
        // The next select search starts past this closed block.
        m_searchFrom = end;
        m_blockStart = -1;
    }

    // Text before every place a search goes on from is not read again. It goes once it is at least
    // half of what is kept, so each character is moved a bounded number of times.
    const qsizetype keep = m_blockStart < 0 ? m_searchFrom : qMin(m_pos, m_closeFrom);
    const qsizetype drop = keep - m_base;
    // Example: with 1000 characters kept and keep 600 past m_base, 600 are dropped; at 400 nothing
    // is.
    if (drop > 0 && drop * 2 >= m_text.size()) {
        m_text.remove(0, drop);
        m_base = keep;
    }
}

namespace {

// RFC 3986, 5.2.4.
QString removeDotSegments(QStringView path)
{
    // Resolves "." and ".." segments: "/a/b/../c/./d" gives "/a/c/d", and "/a/b/.." gives "/a/". A
    // ".." with nothing before it is dropped.
    QStringList out;
    qsizetype i = 0;
    const bool absolute = path.startsWith(u'/');
    if (absolute)
        ++i;
    bool endsInFolder = false;
    // Running to i equal to the size keeps a trailing empty segment, so "/a/" keeps its slash.
    while (i <= path.size()) {
        qsizetype slash = path.indexOf(u'/', i);
        if (slash < 0)
            slash = path.size();
        const QStringView segment = path.sliced(i, slash - i);
        const bool last = slash >= path.size();
        if (segment == u".") {
            endsInFolder = last;
        } else if (segment == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            endsInFolder = last;
        } else {
            out.append(segment.toString());
            endsInFolder = false;
        }
        i = slash + 1;
    }
    QString result = (absolute ? QStringLiteral("/") : QString()) + out.join(u'/');
    if (endsInFolder && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

// One reference's parts; the query keeps its "?", and an empty optional means no "?" at all.
struct Reference
{
    bool hasAuthority = false;
    QString authority;
    QString path;
    std::optional<QString> query;
    QString fragment; // with its "#"
};

// A reference without scheme split into its parts.
Reference splitReference(QString text)
{
    Reference ref;
    // The fragment goes first, so a "?" inside it is not taken for a query.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0) {
        ref.fragment = text.mid(hash);
        text.truncate(hash);
    }
    if (const qsizetype question = text.indexOf(u'?'); question >= 0) {
        ref.query = text.mid(question);
        text.truncate(question);
    }
    // "//host/path" gives authority "host" and path "/path".
    if (text.startsWith(QStringLiteral("//"))) {
        ref.hasAuthority = true;
        qsizetype slash = text.indexOf(u'/', 2);
        if (slash < 0)
            slash = text.size();
        ref.authority = text.mid(2, slash - 2);
        text = text.mid(slash);
    }
    ref.path = text;
    return ref;
}

bool hasScheme(const QString &text)
{
    // A scheme needs an ASCII letter first, then letters, digits, "+", "-" or "." up to the colon.
    // "mailto:x" has one; in "add.cgi?a=b:c" the "?" comes first, so it is relative.
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !text[0].isLetter() || text[0].unicode() > 127)
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char16_t ch = text[i].unicode();
        const bool letterOrDigit =
            (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
        if (!letterOrDigit && ch != u'+' && ch != u'-' && ch != u'.')
            return false;
    }
    return true;
}

} // namespace

QString SubmitFormParser::AbsoluteAction(const QString &action, const QString &pageUrl)
{
    // "http:", "https:" (any case) and every other scheme name an address of their own.
    if (hasScheme(action))
        return action;

    const UrlParts page = HttpClientBase::SplitUrl(pageUrl);
    QString host = page.host;
    if (host == kFfaNetworkHost)
        host = kFfaNetworkPostHost;
    else if (host == QStringLiteral("www.") + kFfaNetworkHost)
        host = QStringLiteral("www.") + kFfaNetworkPostHost;
    // A host containing ":" is an IPv6 literal and is bracketed.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // The page's port is part of where its form posts.
    const QString authority = host + (page.port.isEmpty() ? QString() : u':' + page.port);
    const Reference base = splitReference(page.path);
    const Reference ref = splitReference(action);

    QString resultAuthority = authority;
    QString path;
    std::optional<QString> query = ref.query;
    // An authority reference keeps only the page's protocol. An empty path keeps the page's path,
    // and its query when the reference has none. A path starting with "/" stands alone, and any
    // other is joined to the page path's folder.
    if (ref.hasAuthority) {
        resultAuthority = ref.authority;
        path = removeDotSegments(ref.path);
    } else if (ref.path.isEmpty()) {
        path = base.path;
        if (!query)
            query = base.query;
    } else if (ref.path.startsWith(u'/')) {
        path = removeDotSegments(ref.path);
    } else {
        const qsizetype slash = base.path.lastIndexOf(u'/');
        // Example: "../add.cgi" on page path "/dir/sub/page.html" merges to "/dir/sub/../add.cgi",
        // which becomes "/dir/add.cgi".
        const QString merged = slash < 0 ? u'/' + ref.path : base.path.left(slash + 1) + ref.path;
        path = removeDotSegments(merged);
    }
    // An empty path, as when the page path is empty, becomes "/".
    if (path.isEmpty())
        path = QStringLiteral("/");
    return page.protocol + QStringLiteral("://") + resultAuthority + path + query.value_or(QString()) +
           ref.fragment;
}

QString SubmitFormParser::BaseName(const QString &url)
{
    QString host = HttpClientBase::SplitUrl(url).host;
    if (host.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        host.remove(0, 4);
    const qsizetype dot = host.indexOf(u'.');
    return dot < 0 ? host : host.left(dot);
}

bool SubmitFormParser::NameClashes(const QString &name, const QStringList &engineNames)
{
    // A substring test on the upper-cased joined list: "Links" clashes with an engine "MyLinks".
    // An empty name never clashes.
    return !name.isEmpty() && Ansi::AsciiUpper(engineNames.join(u'\n')).contains(Ansi::AsciiUpper(name));
}

QString SubmitFormParser::EngineName(const QString &url, const QStringList &engineNames)
{
    const QString base = BaseName(url);
    if (base.isEmpty())
        return base;
    const QString listed = Ansi::AsciiUpper(engineNames.join(u'\n'));
    QString name = base;
    // Counters are tried from 1 until no engine name contains the candidate: with "Links" and
    // "Links1" listed, base "links" becomes "links2".
    for (int counter = 1; listed.contains(Ansi::AsciiUpper(name)); ++counter)
        name = base + QString::number(counter);
    return name;
}

quint64 SubmitFormParser::NamesIn(QStringView option)
{
    // A case-sensitive substring test, so "Business Services" sets the bits of both "Business" and
    // "Services"; bit numbers follow knownNames.
    quint64 seen = 0;
    const QStringList &names = knownNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (option.contains(names[i], Qt::CaseSensitive))
            seen |= quint64(1) << i;
    return seen;
}

int SubmitFormParser::SchemeOfNames(quint64 seen)
{
    static const quint64 thirty = maskOf(thirtyNames());
    static const quint64 ten = maskOf(tenNames());
    static const quint64 seven = maskOf(sevenNames());
    // Every name of a set must be seen. The seven names all lie within the ten and the thirty, so
    // the larger sets are tested first and win.
    if ((seen & thirty) == thirty)
        return 2;
    if ((seen & ten) == ten)
        return 1;
    if ((seen & seven) == seven)
        return 0;
    return -1;
}

QString SubmitFormParser::FallbackOfNames(quint64 seen)
{
    // The first of these seen, in this order, is the fallback; empty when none is.
    for (const QString &value :
         {QStringLiteral("Business"), QStringLiteral("Miscellaneous"), QStringLiteral("Other")})
        if (seen & maskOf({value}))
            return value;
    return QString();
}

int SubmitFormParser::SchemeOf(const QStringList &options)
{
    quint64 seen = 0;
    for (const QString &option : options)
        seen |= NamesIn(option);
    return SchemeOfNames(seen);
}

QString SubmitFormParser::SchemeName(int scheme)
{
    // 0 to 2 give "Cat1" to "Cat3"; any other scheme, such as -1, gives an empty string.
    return scheme >= 0 && scheme <= 2 ? QStringLiteral("Cat%1").arg(scheme + 1) : QString();
}

QString SubmitFormParser::FallbackCategory(const QStringList &options)
{
    quint64 seen = 0;
    // Names from every option count together, as in SchemeOf.
    for (const QString &option : options)
        seen |= NamesIn(option);
    return FallbackOfNames(seen);
}
