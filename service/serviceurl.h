#pragma once

#include <QString>
#include <QUrl>

// The hardening service's base address: "http://" or "https://" and a host (and port), no
// path, no trailing slash. Every service URL is this followed by a path. The built-in one is
// a build setting; VARU_SERVICE_URL in the environment, varu --service and the settings
// choose another at run time.
QString serviceBaseUrl();
// The address the client was built with (in tests, the one set for testing).
QString builtInServiceBaseUrl();
// The address VARU_SERVICE_URL names, when it names one that can be used; else empty.
QString environmentServiceBaseUrl();
// Points the client at another service; the web sign-in page follows it when the built-in
// pages are the service's own.
void setServiceBaseUrl(const QString &baseUrl);
// An address as a user gives it, checked: http or https, a host, an optional port, nothing
// after them but a "/". *baseUrl receives it as serviceBaseUrl() gives it; why a sentence
// when it is refused.
bool checkServiceAddress(const QString &text, QString *baseUrl, QString *why);
// The address with any "user:password@" before its host written as "***@", for messages
// and the log.
QString hideCredentials(const QString &address);
// serviceBaseUrl() + path, parsed tolerantly.
QUrl serviceUrl(const QString &path);
// Whether the session cookie may go to target (a download's file host): the service's own
// host, or a host within the service's registrable domain ("files.example.com" for
// "api.example.com"; two hosts below a public suffix such as "github.io" share nothing).
// Never from an https service to http, never to another address than the service's own.
bool sessionCookieAllowed(const QUrl &service, const QUrl &target);
bool sessionCookieAllowed(const QUrl &target);

// The account registration page on the maker's cloud management site.
QUrl registrationUrl();

// A page of the maker's portal (web sign-in, console, help, documentation).
QUrl portalUrl(const QString &path);

// Tests only: points the client at another service, such as a simulator on a free port, and
// takes it for the built-in one; the portal follows the service when set to its address.
void setServiceBaseUrlForTesting(const QString &baseUrl);
void setPortalBaseUrlForTesting(const QString &baseUrl);
