#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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
        // Option values and option texts in the order found.
        QStringList options;
        // 0, 1 or 2 for the seven-, ten- and thirty-name category sets; -1 when none matched.
        int scheme = -1;
    };

    // Called after each "<" of the tag pass with the offset reached and the piece's length;
    // the crawler keeps its window live and its progress bar moving through it.
    using TagHook = std::function<void(qsizetype done, qsizetype total)>;

    struct Options
    {
        // The text the select pass reads instead of the piece (the crawler reads all qualifying
        // pieces of the page so far).
        std::optional<QString> selectText;
        TagHook onTag;
    };

    // The standard 32 rows.
    static QList<Pattern> DefaultPatterns();
    // Rows paired from two parallel lists (a window's NameList and ValueList); extra rows of the
    // longer list are ignored.
    static QList<Pattern> PatternsFrom(const QStringList &names, const QStringList &roles);

    explicit SubmitFormParser(QList<Pattern> patterns = DefaultPatterns());
    const QList<Pattern> &Patterns() const { return m_patterns; }

    // The page cut at every "</FOR" (any case): the first piece starts at the page's start, each
    // later one at its marker. A page without a marker is one piece.
    static QStringList CutPage(const QString &page);
    // A piece is a submission form when it holds a URL or NEWURL field.
    static bool Qualifies(const QString &piece);
    // The qualifying pieces of a page, in page order.
    static QStringList SubmitForms(const QString &page);

    // Reads one piece. pageUrl makes relative actions absolute. Never throws on page content.
    Form Parse(const QString &piece, const QString &pageUrl, const Options &options = {}) const;

    // The engine-name rule. BaseName: the page host without a leading "www.", cut before its first
    // "."; a host without "." is taken whole.
    static QString BaseName(const QString &url);
    // Whether a name occurs (upper-case, as a substring) in the text of the engine names; an empty
    // name never does.
    static bool NameClashes(const QString &name, const QStringList &engineNames);
    // The base name, then the base name followed by 1, 2, ... until one does not clash.
    static QString EngineName(const QString &url, const QStringList &engineNames);

    // The category scheme of an option list: 2 (thirty names), 1 (ten), 0 (seven) or -1.
    static int SchemeOf(const QStringList &options);
    // The crawler's names of the schemes: "Cat1", "Cat2", "Cat3"; "" for -1.
    static QString SchemeName(int scheme);
    // The crawler's fallback category value for options that match no scheme: "Business",
    // "Miscellaneous" or "Other", the first the option text holds; "" when none.
    static QString FallbackCategory(const QStringList &options);

    // The record field a role fills from inputs and text areas; -1 for "catagory" (select only)
    // and for unknown roles.
    static int FieldOfRole(const QString &role);
    // Makes an action absolute against the page it was found on (see the .cpp for the rules).
    static QString AbsoluteAction(const QString &action, const QString &pageUrl);

private:
    void tagPass(const QString &piece, Form &form, const QString &pageUrl, const TagHook &onTag) const;
    void readTag(const QString &tag, Form &form, const QString &pageUrl) const;
    static void selectPass(const QString &text, QStringList &options);

    QList<Pattern> m_patterns;
};
