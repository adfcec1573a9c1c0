/*
 * Converts the shared help pages to lists of maps for QML, in their order. Each read builds a new
 * list; nothing is kept between reads.
 */
#include "app/helpcopytexts.h"

#include "app/helpcopy.h"

namespace pq::app {

namespace {

QVariantList variants(const std::vector<HelpCopy::ExplainerPage>& pages)
{
    QVariantList out;
    for (const HelpCopy::ExplainerPage& page : pages)
        out.append(HelpCopy::toVariant(page));
    return out;
}

} // namespace

QVariantList HelpCopyTexts::explainerPages() const
{
    return variants(HelpCopy::explainerPages());
}

QVariantList HelpCopyTexts::folderExplainerPages() const
{
    return variants(HelpCopy::folderExplainerPages());
}

} // namespace pq::app
