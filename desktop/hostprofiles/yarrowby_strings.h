// Numbers of the texts in the language bundle.
#pragma once

namespace yarrowby {

constexpr unsigned kStrAbout = 101;
constexpr unsigned kStrServerIsHostCaption = 107, kStrServerIsHost = 108;
constexpr unsigned kStrProxyOnlyCaption = 111, kStrProxyOnly = 112;
constexpr unsigned kStrAutoLaunchCaption = 125, kStrAutoLaunchTaken = 126;
constexpr unsigned kStrLoadBalancingCaption = 140, kStrLoadBalancing = 141;
constexpr unsigned kStrNewHost = 144;
constexpr unsigned kStrNoTermTypes = 145, kStrNoTermTypesCaption = 146;
constexpr unsigned kStrNewerFile = 147, kStrNewerFileCaption = 148;
constexpr unsigned kStrManagerNotStarted = 149;
constexpr unsigned kStrConfigurationReset = 150, kStrConfigurationResetCaption = 151;
constexpr unsigned kStrServerPage = 170, kStrHttpProxy = 172, kStrHttpsProxy = 173;
constexpr unsigned kStrSheet = 217;
// Our own, beyond the numbered texts above.
constexpr unsigned kStrFileNotWritten = 901;       // %1 the file
constexpr unsigned kStrEditedHostDeleted = 902;
constexpr unsigned kStrConfigurationTooLarge = 903;  // %1 the file

}  // namespace yarrowby
