#pragma once

// What the tests read of S Part I beside what the program reads: the provider types as a list
// with their captions, and the date certified as a date.

#include <QDate>
#include <QString>

#include <vector>

namespace brevane {

// The provider types, as the S Part I edit window offers them. Only the community mental
// health center can be chosen; a table that holds another code keeps it.
struct ProviderTypeChoice {
    int code;
    QString caption;  // "5 - CMHC: Community Mental Health Center"
    bool selectable;
};
const std::vector<ProviderTypeChoice>& ProviderTypeChoices();

// The date certified, an invalid date when none is stored or the cell does not read as a date
// ("mm/dd/yyyy", "m/d/yyyy" or "yyyy-mm-dd").
QDate CertificationDate();

}  // namespace brevane
