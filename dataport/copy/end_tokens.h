#pragma once
// The notice of an end token that editing took away: a string whose end
// token is gone is read past its end by the program that reads the data.

namespace dataport {

class Job;

/// Import with a hex-key table converting text to bytes: for every edited
/// element whose old element's text (as split exported it) ended with an
/// end token and whose edited text ends with none, prints "element N: its
/// end token TOKEN is gone\n" to standard error. REQUIRES: headerList and
/// elements loaded, headerList sizes still the old element sizes.
void noticeLostEndTokens(Job& job);

}  // namespace dataport
