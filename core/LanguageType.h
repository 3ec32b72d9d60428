// Languages of the application-wide language-switch broadcast.
#pragma once

enum LanguageType
{
    LANGUAGE_CHINESE = 0,
    LANGUAGE_ENGLISH = 1,
    LANGUAGE_OTHER = 2,
};
