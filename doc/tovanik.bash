# Bash completion for tovanik: the text file first, then the words, the
# export groups by name after EXPORT: (joined by "+"), directories after DIR:.
# Words are matched in any letter case, as tovanik reads them.

_tovanik() {
    local line=${COMP_LINE:0:COMP_POINT}
    local cur=${line##*[[:space:]]}
    local -a before
    read -r -a before <<< "${line%"$cur"}"
    local -a candidates=() reply=()
    local c

    if ((${#before[@]} <= 1)); then
        if [[ $cur == -* ]]; then
            candidates=(--help --version -h -)
        else
            while IFS= read -r c; do reply+=("$c"); done < <(compgen -f -- "$cur")
        fi
    else
        case ${cur^^} in
        EXPORT:*)
            local rest=${cur:7} kept=
            [[ $rest == *+* ]] && kept=${rest%+*}+
            for c in SETUP AREAS FAREAS HATCH MGICFILE GRPFILE REPORTS NEWFILES ALLFILES REQPROC NODEFILE FILEAREA; do
                candidates+=("${cur:0:7}$kept$c" "${cur:0:7}$kept$c+")
            done
            ;;
        DIR:*)
            while IFS= read -r c; do reply+=("${cur:0:4}$c/"); done < <(compgen -d -- "${cur:4}")
            ;;
        *)
            candidates=(EXPORT:-1 EXPORT: IMPORT WC UTF8 CHECK VERBOSE STRICT DRIVE: DIR: --help --version)
            ;;
        esac
    fi
    for c in "${candidates[@]}"; do
        [[ ${c^^} == "${cur^^}"* ]] && reply+=("$c")
    done

    # Bash splits the word at ":" and "="; give back only the part after the split.
    local word=${COMP_WORDS[COMP_CWORD]}
    [[ $word == [:=] ]] && word=
    local prefix=${cur%"$word"}
    COMPREPLY=()
    for c in "${reply[@]}"; do COMPREPLY+=("${c#"$prefix"}"); done
    if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *[:+/=] ]]; then
        compopt -o nospace 2>/dev/null
    fi
}
complete -o default -F _tovanik tovanik
