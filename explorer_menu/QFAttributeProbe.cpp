#include "explorer_menu/QFAttributeProbe.h"

#include "winkit/PathForms.h"

QFAttributeSummary ProbeAttributes(const QFAttributeProbeSource& source)
{
    QFAttributeSummary summary;
    const ULONGLONG start = source.ticks();
    int examined = 0;
    while (!(summary.hasFiles && summary.hasFolders && summary.hasReparsePoints))
    {
        std::optional<QFAttributeProbeSource::Item> item = source.next();
        if (!item)
            break;
        if (item->hasPath)
        {
            DWORD attributes = source.attributes(ToExtendedLengthPath(item->path));
            if (attributes != INVALID_FILE_ATTRIBUTES)
            {
                if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    summary.hasFolders = true;
                else
                    summary.hasFiles = true;
                // Tested apart from the directory bit: a junction sets both hasFolders and
                // hasReparsePoints.
                if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    summary.hasReparsePoints = true;
            }
        }
        ++examined;
        // If each read takes 200 ms, the budget is spent after three items, yet the loop goes on
        // to the eighth.
        if (examined >= kAttributeProbeMinimumItems && source.ticks() - start >= kAttributeProbeBudgetMs)
            break;
    }
    return summary;
}
