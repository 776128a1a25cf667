#pragma once

#include "metatags/TagSetFile.h"

#include <QStringList>

// Which optional lines a META block carries.
struct MetaTagChoice
{
    bool language = false;
    bool keywords = false;
    bool description = false;
    bool author = false;
    bool copyright = false;
    bool creator = false;
    bool publisher = false;
    bool distribution = false;
    bool rating = false;
    bool robots = false;
    bool revisit = false;
    bool expires = false;
    bool charset = false;
    bool owner = false;
};

// The head lines built from a tag set's fields: the HTML tag with its language (when chosen),
// "<HEAD>", the title, the chosen META and LINK tags, "</HEAD>", then one HTML comment per comment
// line. Values go in as they stand, unescaped.
QStringList BuildMetaBlock(const TagSet &fields, const MetaTagChoice &choice);

// Puts the block in place of a document's head: everything from the first "<HTML" through the first
// "</HEAD>" after it (ASCII case ignored) becomes the block's lines; text before and after on those
// lines stays around the block. Without a language line the block is headed by "<HTML>". The first
// "<HTML" that has a "</HEAD>" after it counts. Returns false, leaving the document alone, when no
// such pair is found.
bool InjectMetaBlock(QStringList &document, const QStringList &block, bool blockHasLanguageLine);
