#include "app/helpcopytexts.h"

#include "app/helpcopy.h"

namespace pq::app {

QVariantList HelpCopyTexts::explainerPages() const
{
    QVariantList pages;
    for (const HelpCopy::ExplainerPage& page : HelpCopy::explainerPages())
        pages.append(HelpCopy::toVariant(page));
    return pages;
}

} // namespace pq::app
