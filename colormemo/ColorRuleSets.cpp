/*
 * Builds three ready-made rule collections for viewing HTML-like source. One covers form markup;
 * the other two cover meta blocks and share the same three rule builders, but add them in a
 * different order. Each builder sets the rule's kind and default colour before its lists. This
 * order matters because list setters compile at once, using the kind and default colour in place
 * at that moment.
 */
#include "colormemo/ColorRuleSets.h"

namespace {

const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);

void addQuotesAndComments(TDrawRules &rules)
{
    TColorRule *r = rules.Add();
    r->SetZOrder(2);
    r->SetDefKeyColor(kGreen);
    // Two begin/end pairs: HTML comments in teal, and double-quoted text in the green default
    // colour.
    r->SetKeyBegEndLst({QStringLiteral("<!--;-->;teal"), QStringLiteral("\";\"")});
}

void addMetaTags(TDrawRules &rules)
{
    TColorRule *r = rules.Add();
    // Keys are cut to six characters, so "<HTML LANG" matches as "<HTML " and "<LINK REV" matches
    // as "<LINK ".
    r->SetKeyBegEndLst({QStringLiteral("<META;>;purple"), QStringLiteral("<meta;>;purple"),
                        QStringLiteral("<LINK REV;>;navy"), QStringLiteral("<HTML LANG;>;navy")});
}

void addHeadKeywords(TDrawRules &rules, bool withEmptyPairLine)
{
    TColorRule *r = rules.Add();
    r->SetKeyDrawingType(dtKeyShow);
    r->SetPartWord(true);
    r->SetDefKeyColor(kNavy);
    r->SetKeywords({QStringLiteral("<HEAD>"), QStringLiteral("</HEAD>"), QStringLiteral("<TITLE>"),
                    QStringLiteral("</TITLE>")});
    // A single empty line gives a pair table of one empty entry, which ends the table for matching
    // at once. It also makes Compile count the begin/end list as holding lines.
    if (withEmptyPairLine)
        r->SetKeyBegEndLst({QString()});
}

} // namespace

std::unique_ptr<TDrawRules> SourceViewerColorRules()
{
    auto rules = std::make_unique<TDrawRules>();

    TColorRule *quotes = rules->Add();
    quotes->SetZOrder(2);
    // The rule starts disabled but keeps its settings.
    quotes->SetEnabled(false);
    quotes->SetDefKeyColor(kGreen);
    quotes->SetKeyBegEndLst({QStringLiteral("\";\"")});

    TColorRule *tags = rules->Add();
    // Lines without colour text take the rule's default colour, which is red unless changed. Keys
    // are cut to six characters, so "</option" and "</OPTION" become "</opti" and "</OPTI".
    tags->SetKeyBegEndLst({
        QStringLiteral("<FORM;>"),
        QStringLiteral("<form;>"),
        QStringLiteral("<OPTION;>;blue"),
        QStringLiteral("<option;>;blue"),
        QStringLiteral("</option;>;blue"),
        QStringLiteral("</OPTION;>;blue"),
        QStringLiteral("<SELECT;>"),
        QStringLiteral("<select;>"),
        QStringLiteral("</SELECT;>"),
        QStringLiteral("</select;>"),
        QStringLiteral("<INPUT;>"),
        QStringLiteral("<input;>"),
        QStringLiteral("<HIDDEN;>"),
        QStringLiteral("<hidden;>"),
        QStringLiteral("</FORM;>"),
        QStringLiteral("</form;>"),
        QStringLiteral("<textarea>;</textarea>"),
        QStringLiteral("<TEXTAREA;>"),
        QStringLiteral("</TEXTAREA;>"),
    });

    TColorRule *words = rules->Add();
    // The kind is set before the keywords because SetKeywords compiles at once, and keywords are
    // compiled only for the keyword kind.
    words->SetKeyDrawingType(dtKeyShow);
    words->SetPartWord(true);
    words->SetDefKeyColor(kBlue);
    words->SetKeywords({QStringLiteral("name="), QStringLiteral("value="), QStringLiteral("action="),
                        QStringLiteral("method=")});
    return rules;
}

std::unique_ptr<TDrawRules> MetaBlockColorRules()
{
    auto rules = std::make_unique<TDrawRules>();
    addQuotesAndComments(*rules);
    addMetaTags(*rules);
    addHeadKeywords(*rules, false);
    return rules;
}

std::unique_ptr<TDrawRules> MetaSourceColorRules()
{
    auto rules = std::make_unique<TDrawRules>();
    addQuotesAndComments(*rules);
    addHeadKeywords(*rules, true);
    addMetaTags(*rules);
    return rules;
}
