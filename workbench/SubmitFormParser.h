#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Recognises the submission forms of a downloaded page and reads each into the values of an engine
// record; also derives an engine's name from a page's host. Plain logic: text in, values out. The
// main window and the crawler each keep their own pattern table and write the result into their own
// controls.
//
// Tests on page text are made on its upper-case form, in which only a to z change; names, values and
// actions taken from the page keep their case.
class SubmitFormParser
{
public:
    // One row of the pattern table: an upper-case field-name pattern and the role it gives.
    struct Pattern
    {
        QString name;
        QString role;
    };

    // What one form piece holds. Only what the piece holds is set, so a window that never empties
    // its fields between pieces keeps what an earlier form set and this one lacks.
    struct Form
    {
        // The action of the last form tag that had one, made absolute against the page.
        std::optional<QString> action;
        bool post = false; // method of that tag; meaningful only with an action
        // Record field (EngineRecord::Field) to form variable name; the last match of a role wins.
        QMap<int, QString> fields;
        // "&name=value" for each hidden input in page order, to be appended to the record's hidden pairs.
        QString hidden;
        // Option values and option texts in the order found. With Options::selects the option
        // texts stay in that reader, and this holds the piece's option values alone.
        QStringList options;
        // 0, 1 or 2 for the seven-, ten- and thirty-name category sets; -1 when none matched.
        int scheme = -1;
        // The crawler's fallback category value (see FallbackCategory) of the same options.
        QString fallback;
    };

    // The option texts of the select blocks of a text that grows at its end, each part read once:
    // the crawler reads all forms of a page so far for every form, and rereading them would make a
    // page of many forms quadratic. Within a block, while an option tag lies ahead, each tag's text
    // up to the next "<" is an option (cut before "&nbsp;", trimmed, skipped when empty).
    class SelectReader
    {
    public:
        void Append(QStringView text);
        // A form as the crawler's form buffer holds it: its line, then a line break.
        void AppendForm(QStringView form);
        // Every option of the text so far; a block still open runs to the text's end.
        QStringList Options() const;
        // Which of the category names the options hold (see SchemeOf).
        quint64 NamesSeen() const;
        // Characters the searches have looked at so far. Every search goes on where the last one of
        // its kind stopped, so this stays within a few times the text appended, whatever the text.
        qsizetype Examined() const { return m_examined; }

    private:
        void take(QStringView option);
        // Where marker (upper case), ch or an option tag first occurs in [from, end); -1 when it
        // does not. Positions count from the start of all text appended.
        qsizetype findUpper(QStringView marker, qsizetype from, qsizetype end);
        qsizetype findChar(QChar ch, qsizetype from, qsizetype end);
        qsizetype findOption(qsizetype from, qsizetype end);
        qsizetype looked(qsizetype from, qsizetype found, qsizetype end);
        // The open block's last option, which runs to the text's end; empty when there is none.
        QStringView tail() const;

        // Only the text from m_base on, which a search may still reach, is kept: a page's forms are
        // read as they come, not held twice.
        QString m_text;
        qsizetype m_base = 0;
        qsizetype m_searchFrom = 0;  // where the search for the next "<SELECT" goes on
        qsizetype m_blockStart = -1; // the open block, -1 when none
        qsizetype m_closeFrom = 0;   // where the search for the open block's end goes on
        qsizetype m_pos = 0;         // the open block's next tag
        // What the open block's searches have found and where each goes on: an option tag at or
        // after m_pos (-1 while none is known), the end of the tag at m_pos (-1 while unknown).
        qsizetype m_optionAt = -1;
        qsizetype m_optionFrom = 0;
        qsizetype m_tagEnd = -1;
        qsizetype m_tagEndFrom = 0;
        qsizetype m_nextFrom = 0;  // where the search for the "<" after m_tagEnd goes on
        qsizetype m_tailFrom = -1; // where the open block's last option begins, -1 when none
        // The names of that option as far as NamesSeen has read it, and whether it met "&nbsp;".
        mutable qsizetype m_tailNamesFrom = -1;
        mutable qsizetype m_tailNamesTo = -1;
        mutable bool m_tailCut = false;
        mutable quint64 m_tailNames = 0;
        // Options that later text cannot change, one after another, and where each ends.
        QString m_optionText;
        QList<qsizetype> m_optionEnds;
        quint64 m_seen = 0;
        qsizetype m_examined = 0;
    };

    // Called after each "<" of the tag pass with the offset reached and the piece's length;
    // the crawler keeps its window live and its progress bar moving through it.
    using TagHook = std::function<void(qsizetype done, qsizetype total)>;

    struct Options
    {
        // The text the select pass reads instead of the piece (the crawler reads all qualifying
        // pieces of the page so far).
        std::optional<QString> selectText;
        // The same kept by the caller across the pieces of a page; used instead of selectText.
        const SelectReader *selects = nullptr;
        TagHook onTag;
    };

    // The standard rows. The category select names are "SECTION", "SELECTION", "CATAGORY" and
    // "CATEGORY": link pages spell the word both ways.
    static QList<Pattern> DefaultPatterns();
    // Rows paired from two parallel lists (a window's NameList and ValueList); extra rows of the
    // longer list are ignored.
    static QList<Pattern> PatternsFrom(const QStringList &names, const QStringList &roles);

    explicit SubmitFormParser(QList<Pattern> patterns = DefaultPatterns());
    const QList<Pattern> &Patterns() const { return m_patterns; }

    // The page cut at every "</FOR" (any case): the first piece starts at the page's start, each
    // later one at its marker. A page without a marker is one piece.
    static QStringList CutPage(const QString &page);
    // The same pieces as views of the page, which must outlive them.
    static QList<QStringView> Pieces(QStringView page);
    // A piece is a submission form when it holds a URL or NEWURL field.
    static bool Qualifies(QStringView piece);
    // A qualifying piece as the crawler keeps and reads it: its line breaks removed.
    static QString FormLine(QStringView piece);
    // The qualifying pieces of a page, in page order.
    static QStringList SubmitForms(const QString &page);

    // Reads one piece. pageUrl makes relative actions absolute. Never throws on page content.
    Form Parse(const QString &piece, const QString &pageUrl, const Options &options) const;
    Form Parse(const QString &piece, const QString &pageUrl) const
    {
        return Parse(piece, pageUrl, Options());
    }

    // The engine-name rule. BaseName: the page host without a leading "www.", cut before its first
    // "."; a host without "." is taken whole.
    static QString BaseName(const QString &url);
    // Whether a name occurs (upper-case, as a substring) in the text of the engine names; an empty
    // name never does.
    static bool NameClashes(const QString &name, const QStringList &engineNames);
    // The base name, then the base name followed by 1, 2, ... until one does not clash.
    static QString EngineName(const QString &url, const QStringList &engineNames);

    // The category scheme of an option list: 2 (thirty names), 1 (ten), 0 (seven) or -1. A name
    // counts when some option holds it (case-sensitive), as in the list's text joined by lines.
    static int SchemeOf(const QStringList &options);
    // The category and fallback names an option holds, one bit each; SchemeOf and
    // FallbackCategory of a list are those of the bits of its options together.
    static quint64 NamesIn(QStringView option);
    static int SchemeOfNames(quint64 seen);
    static QString FallbackOfNames(quint64 seen);
    // The crawler's names of the schemes: "Cat1", "Cat2", "Cat3"; "" for -1.
    static QString SchemeName(int scheme);
    // The crawler's fallback category value for options that match no scheme: "Business",
    // "Miscellaneous" or "Other", the first the option text holds; "" when none.
    static QString FallbackCategory(const QStringList &options);

    // The record field a role fills from inputs and text areas; -1 for "catagory" (select only)
    // and for unknown roles.
    static int FieldOfRole(const QString &role);
    // Makes an action absolute against the page it was found on: an action with a scheme stays as
    // it is, any other is resolved against the page address as RFC 3986 resolves references.
    static QString AbsoluteAction(const QString &action, const QString &pageUrl);

private:
    void tagPass(QStringView piece, Form &form, const QString &pageUrl, const TagHook &onTag) const;
    // upper: the tag's AsciiUpper form.
    void readTag(QStringView tag, QStringView upper, Form &form, const QString &pageUrl) const;

    QList<Pattern> m_patterns;
};
