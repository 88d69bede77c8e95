# bash completion for mirovane-batch: options, setting names after -s, and
# the choices of the options that have them. Setting names come from the
# tool itself, so they always match the installed version. Needs nothing
# beyond bash (the bash-completion package is not required).

_mirovane_batch_settings() {
    "${1:-mirovane-batch}" --list-settings 2>/dev/null | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'
}

_mirovane_batch() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local options="-o --output -p --profile -s --set --stored --save-profile --list-settings
        --fit --scale --quality --format --keep-tree --prefix --suffix --number --sort
        --overwrite --no-clobber --rename-only --exif-orientation --fast-shrink -j --jobs --no-subfolders --shard
        --dry-run --report --zip-originals --contact-sheet -v --verbose -q --quiet
        --version -h --help"
    local IFS=$'\n'
    COMPREPLY=()

    case "$prev" in
        -o|--output)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        -p|--profile|--save-profile|--report|--zip-originals|--contact-sheet)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        -s|--set)
            [[ "$cur" == *=* ]] && return
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -W "$(_mirovane_batch_settings "${COMP_WORDS[0]}")" -S = -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W $'jpg\npng\ntif\ngif\nbmp\njp2\nwebp\nas-is' -- "$cur"))
            return ;;
        --sort)
            COMPREPLY=($(compgen -W $'name\ndate\nnone' -- "$cur"))
            return ;;
        --fit|--scale|--quality|--prefix|--suffix|--number|--shard)
            return ;;
    esac

    if [[ "$cur" == -* ]]; then
        IFS=$' \t\n'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -o filenames -F _mirovane_batch mirovane-batch
