#pragma once
// Transcoding.ini: finding it, loading the titles, reading one format's commands.
#include "catalogue/transcoding_model.h"
#include "regex/reg_exp_matcher.h"

#include <QString>
#include <QStringList>

#include <optional>

// The user's own catalogue, <XDG config>/Reelmorph/Transcoding.ini, when it exists; otherwise
// <program folder>/Transcoding.ini when that exists, else <program folder>/../Transcoding.ini.
QString ResolveCatalogPath();
// The same rule for a given config folder (empty: no user catalogue) and program folder.
QString ResolveCatalogPathFor(const QString& configFolder, const QString& programFolder);
// The catalogue shipped with the program: beside it, else one folder up.
QString ResolveCatalogPathIn(const QString& programFolder);
// Where the user's own catalogue lives under `configFolder`; empty when that is empty.
QString UserCataloguePath(const QString& configFolder);

// The categories and formats of the titles of sections Item0 .. Item99.
TranscodingGroupList LoadCatalogue(const QString& catalogPath);

// Command0, Command1, ... of section ItemN up to the first missing, empty or "NG" one. None for
// a number outside 0 .. 99 (-1: no format chosen).
QStringList ReadFormatCommands(const QString& catalogPath, int itemNo);

// The longest command ReadFormatCommands takes whole, in UTF-16 units; it cuts a longer one.
int MaxCommandChars();

// The whole Title of section ItemN ("動画 >> 携帯"); nothing when it is missing, empty or "NG".
std::optional<QString> ReadFormatTitle(const QString& catalogPath, int itemNo);

// A title split into the category it is listed under and the format's own title.
struct CatalogueTitleParts
{
    QString category;
    QString format;
};
// Splits a title by "(.+)[\s]*>>[\s]*(.+)". A title without that form goes whole under "なし".
// The catalogue's one-line titles are split without the regular-expression engine, whose
// JIT compiler alone would touch half a MiB at every start.
CatalogueTitleParts SplitCatalogueTitle(const QString& title);
// The same split by the pattern itself, through a matcher the caller keeps.
CatalogueTitleParts SplitCatalogueTitleByPattern(RegExpMatcher& matcher, const QString& title);

// Every listed entry as (N, Title value exactly as written), in catalogue order.
struct CatalogueTitle
{
    int itemNo = 0;
    QString title;
};
QList<CatalogueTitle> ReadCatalogueTitles(const QString& catalogPath);
