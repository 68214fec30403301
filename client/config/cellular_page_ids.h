// Resources of the cellular connection page of the host settings sheet and
// its dialogs (client/config/cellular_dialogs.rsc): the connection details,
// the credentials, the IP settings and the name servers.
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

#define IDD_PAGE_CELLULAR 307
#define IDC_WAN_USE 1344
#define IDC_WAN_NAME 1350
#define IDC_WAN_NEW 1346
#define IDC_WAN_DETAILS 1351
#define IDC_WAN_AUTO_DISCONNECT 1342
#define IDC_WAN_USE_WLAN 1343
#define IDC_WAN_NAME_LABEL 1366

#define IDD_WAN_DETAILS 308
#define IDC_WAN_KIND 1372
#define IDC_WAN_DETAILS_LABEL 1348
#define IDC_WAN_DETAILS_TEXT 1345
#define IDC_WAN_IP_SETTINGS 1347
#define IDC_WAN_CREDENTIALS 1349

#define IDD_WAN_CREDENTIALS 309
#define IDC_WAN_USER 1352
#define IDC_WAN_PASSWORD 1353
#define IDC_WAN_DOMAIN 1354

#define IDD_WAN_IP_SETTINGS 310
#define IDC_WAN_IP_AUTOMATIC 1368
#define IDC_WAN_IP_SPECIFIC 1369
#define IDC_WAN_IP_ADDRESS 1355
#define IDC_WAN_SW_COMPRESSION 1356
#define IDC_WAN_IP_HEADER_COMPRESSION 1357
#define IDC_WAN_NAME_SERVERS 1367

#define IDD_WAN_NAME_SERVERS 311
#define IDC_WAN_NS_AUTOMATIC 1370
#define IDC_WAN_NS_SPECIFIC 1371
#define IDC_WAN_DNS 1358
#define IDC_WAN_ALT_DNS 1359
#define IDC_WAN_WINS 1360
#define IDC_WAN_ALT_WINS 1361
#define IDC_WAN_DNS_LABEL 1362
#define IDC_WAN_ALT_DNS_LABEL 1363
#define IDC_WAN_WINS_LABEL 1364
#define IDC_WAN_ALT_WINS_LABEL 1365
