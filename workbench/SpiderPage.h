#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The site spider's text rules, apart from any window: what a page chunk says (title, META
// description and keywords, links), how a link becomes an address, which addresses the spider
// follows and how its sessions are named. Tags and words are found without regard to ASCII case;
// the values taken keep their case.
namespace SpiderPage {

// A body chunk as text: its bytes up to the first NUL, line breaks removed (lines join directly).
QString ChunkText(const QByteArray &chunk);

// Session-name prefix: the host without a leading "www.", cut before its first "."; a host without
// any "." gives an empty prefix.
QString Prefix(const QString &host);

// The text an address must contain to be followed, from the start address: the host followed by
// the start page's folder ("/a/b" for /a/b/page.html or /a/b/), the host alone for an empty path or a
// page in the root, host + path for "/" or a one-level path without a ".".
QString Filter(const QString &startUrl);

// The title between the first <TITLE> and the first </TITLE>: nothing while the page text holds no
// <TITLE>, empty while the end tag is missing or stands before it.
std::optional<QString> Title(const QString &pageText);

// The CONTENT of the META tag whose NAME is the given upper-case word, or nothing while the page text
// holds no <META NAME="WORD". A tag without CONTENT= gives an empty value.
std::optional<QString> MetaValue(const QString &pageText, const QString &upperName);

// A keyword value over the sixteen keyword fields: split at ",", one blank after a comma dropped
// when more than two characters follow; items after the sixteenth are dropped.
std::array<QString, 16> SplitKeywords(const QString &value);

// Takes every complete HREF= value out of the link text, in order. What remains in linkText is
// what the next chunk may complete: an unfinished last link, or the last few characters (a split
// "HREF="); an unfinished link longer than a page link can be is dropped.
QStringList TakeLinks(QString &linkText);

// A raw HREF value as an address, against the page it was found on: cut at the first blank, leading
// dots dropped, made absolute, a trailing "/" and an "/index." or "/default." file name cut off.
QString Resolve(const QString &rawLink, const QString &pageUrl);

// True when a resolved link must not be followed for its text: outside the filter (case counts),
// longer than 99 characters, or holding a script, mail, anchor, query, archive or image marker.
bool Refused(const QString &link, const QString &filter);

// True when the link is an http(s) address on the start address's host and port whose path lies in
// the start folder and climbs out of it by no "." or ".." step.
bool InsideStart(const QString &link, const QString &startUrl);

// True when the page text has reached the body (<A, <F or <B): the head's tags are done with.
bool ClearsPageText(const QString &pageText);

// prefix + the smallest n from 1 whose upper-case text occurs nowhere in the upper-cased names.
QString SessionName(const QString &prefix, const QStringList &names);

// Longest link text kept waiting for the next chunk.
constexpr qsizetype kMaxCarry = 4096;

} // namespace SpiderPage
