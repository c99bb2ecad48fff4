#pragma once
// Transcoding.ini: finding it, loading the titles, reading one format's commands.
#include "catalogue/transcoding_model.h"
#include "regex/reg_exp_matcher.h"

#include <QString>
#include <QStringList>

// The user's own catalogue, <XDG config>/Reelmorph/Transcoding.ini, when it exists; otherwise
// <program folder>/Transcoding.ini when that exists, else <program folder>/../Transcoding.ini.
void ResolveCatalogPath(QString& catalogPath);
// The same rule for a given config folder (empty: no user catalogue) and program folder.
QString ResolveCatalogPathFor(const QString& configFolder, const QString& programFolder);
// The catalogue shipped with the program: beside it, else one folder up.
QString ResolveCatalogPathIn(const QString& programFolder);
// Where the user's own catalogue lives under `configFolder`; empty when that is empty.
QString UserCataloguePath(const QString& configFolder);

// Rebuilds `groupList` from the titles of sections Item0 .. Item99.
void LoadCatalogue(const QString& catalogPath, TranscodingGroupList& groupList);

// Command0, Command1, ... of section ItemN up to the first missing, empty or "NG" one.
void ReadFormatCommands(const QString& catalogPath, int itemNo, QStringList& commands);

// The whole Title of section ItemN ("動画 >> 携帯"); empty when there is none.
QString ReadFormatTitle(const QString& catalogPath, int itemNo);

// Splits a title into category and format title by "(.+)[\s]*>>[\s]*(.+)". A title without
// that form goes whole under "なし".
void SplitCatalogueTitle(const QString& title, QString& category, QString& formatTitle);
// The same through a matcher the caller keeps, so that a scan of many titles compiles the
// pattern once.
void SplitCatalogueTitle(RegExpMatcher& matcher, const QString& title, QString& category,
                         QString& formatTitle);

// Every listed entry as (N, Title value exactly as written), in catalogue order.
struct CatalogueTitle
{
    int m_itemNo = 0;
    QString m_title;
};
QList<CatalogueTitle> ReadCatalogueTitles(const QString& catalogPath);
