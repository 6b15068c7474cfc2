# SPDX-License-Identifier: Apache-2.0
# bash completion for veltrane, the waveform file converter.
#
# For `veltrane convert` and `veltrane info`: their options, the kinds after
# -t/--to (as the program's own help lists them), the values of --bits, --byte-order, --encoding and --delimiter, folders after
# -o/--output, nothing after --exclude, and otherwise the names of files they convert (.wfm, .wf1 and
# .isf in any case) and folders; for `veltrane help`, its topics. At the
# first word the words convert, info and help join what the classic command
# line takes.
#
# For the classic command line: the option letters in their on and off forms (-p and -p-, ...),
# the long options (--help, --version, the output kinds --npy, --wav,
# --sigrok, --svg, --json, --mat and --info, and --verbose, --keep-going and
# --no-clobber) and the names of files it converts: .wfm, .wf1 and .isf in
# any case, and directories on the way to them. Installed as
# share/bash-completion/completions/veltrane; source it by hand elsewhere.

# The output kinds of `veltrane convert --to`, as the program being
# completed ($1, the first word of the line) lists them in the "Kinds:"
# part of `veltrane help convert`, one a line after two blanks. Kept for
# the next completion of the same program; none when it cannot be run.
_veltrane_kinds=""
_veltrane_kinds_of=""
_veltrane_kind_names()
{
    local program="${1/#\~\//$HOME/}"
    [[ -n "$_veltrane_kinds" && "$program" == "$_veltrane_kinds_of" ]] && return 0
    local line listing="" names=""
    while IFS= read -r line; do
        if [[ -z "$listing" ]]; then
            [[ "$line" == Kinds: ]] && listing=1
            continue
        fi
        [[ "$line" == "  "[a-z]* ]] || break
        line="${line#  }"
        names+="${names:+ }${line%% *}"
    done < <(command "$program" help convert 2>/dev/null)
    _veltrane_kinds="$names"
    _veltrane_kinds_of="$program"
}

# The names of files to convert that begin with $1, in any case, and
# folders.
_veltrane_inputs()
{
    local IFS=$'\n'
    local saved_nocase
    saved_nocase="$(shopt -p nocasematch)"
    shopt -s nocasematch
    local name
    while IFS= read -r name; do
        if [[ -d "$name" ]]; then
            COMPREPLY+=("$name")
        elif [[ "$name" == *.wfm || "$name" == *.wf1 || "$name" == *.isf ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(compgen -f -- "$1")
    eval "$saved_nocase"
    # Folders get their '/' and no blank, names are quoted as needed.
    compopt -o filenames 2>/dev/null
}

# Each word of the list $2 that begins with $1, with the prefix $3 before it.
_veltrane_words()
{
    local word
    for word in $2; do
        [[ "$3$word" == "$1"* ]] && COMPREPLY+=("$3$word")
    done
}

# The values an option of `veltrane convert` takes, those that begin with
# $2 ($1 is the option); returns 1 for an option that takes none.
_veltrane_values()
{
    case "$1" in
        -t | --to)
            _veltrane_kind_names "${COMP_WORDS[0]}"
            _veltrane_words "$2" "$_veltrane_kinds"
            ;;
        --bits) _veltrane_words "$2" "8 16" ;;
        --byte-order) _veltrane_words "$2" "lsb msb" ;;
        --encoding) _veltrane_words "$2" "binary ascii" ;;
        --delimiter) _veltrane_words "$2" '\; , tab' ;;
        -o | --output)
            local IFS=$'\n'
            COMPREPLY+=($(compgen -d -- "$2"))
            compopt -o filenames 2>/dev/null
            ;;
        -j | --jobs | --exclude) ;;
        *) return 1 ;;
    esac
    return 0
}

# The words after `veltrane convert`, `veltrane info` and `veltrane help`.
_veltrane_command()
{
    local command="${COMP_WORDS[1]}" cur="${COMP_WORDS[COMP_CWORD]}"
    local i
    if [[ "$command" == help ]]; then
        [[ $COMP_CWORD -eq 2 ]] && _veltrane_words "$cur" "convert info"
        return 0
    fi

    # After a lone "--" every word is a path.
    for ((i = 2; i < COMP_CWORD; ++i)); do
        if [[ "${COMP_WORDS[i]}" == -- ]]; then
            _veltrane_inputs "$cur"
            return 0
        fi
    done

    local options
    if [[ "$command" == convert ]]; then
        options="-t --to -o --output -r --recursive --hidden --exclude -f --force -n --dry-run"
        options+=" -j --jobs -v --verbose -q --quiet"
        options+=" --bits --byte-order --encoding --no-header --delimiter --decimal-comma --merge -h --help"
        # The value of the option before: "-t csv", and "--to=csv" as bash
        # splits it ("--to" "=" "csv", or "--to" "=" while the value is
        # still empty).
        local prev="${COMP_WORDS[COMP_CWORD - 1]}"
        if [[ "$cur" == = && "$prev" == --?* ]]; then
            _veltrane_values "$prev" "" && return 0
        elif [[ "$prev" == = && $COMP_CWORD -ge 4 ]]; then
            _veltrane_values "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" && return 0
        elif [[ $COMP_CWORD -ge 3 ]]; then
            _veltrane_values "$prev" "$cur" && return 0
        fi
        # "--to=cs" as one word, and a kind attached to -t ("-tcs").
        if [[ "$cur" == --*=* ]]; then
            local name="${cur%%=*}"
            _veltrane_values "$name" "${cur#*=}" || return 0
            for ((i = 0; i < ${#COMPREPLY[@]}; ++i)); do
                COMPREPLY[i]="$name=${COMPREPLY[i]}"
            done
            return 0
        fi
        if [[ "$cur" == -t?* ]]; then
            _veltrane_kind_names "${COMP_WORDS[0]}"
            _veltrane_words "$cur" "$_veltrane_kinds" -t
            return 0
        fi
    else
        options="--json --table --measure -r --recursive --hidden --exclude -h --help"
        # The pattern after --exclude is the user's own.
        local prev="${COMP_WORDS[COMP_CWORD - 1]}"
        [[ "$prev" == --exclude || "$cur" == --exclude=* ]] && return 0
        [[ "$prev" == = && "${COMP_WORDS[COMP_CWORD - 2]}" == --exclude ]] && return 0
    fi

    if [[ "$cur" == -* ]]; then
        _veltrane_words "$cur" "$options"
        return 0
    fi
    _veltrane_inputs "$cur"
    return 0
}

_veltrane()
{
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local letter
    COMPREPLY=()

    if [[ $COMP_CWORD -ge 2 && " convert info help " == *" ${COMP_WORDS[1]} "* ]]; then
        _veltrane_command
        return 0
    fi

    # Long options. One output kind per line: once one stands on the line,
    # no kind is offered; every other long option may stand once.
    if [[ "$cur" == --* ]]; then
        local i word name kind_given="" given
        local kinds=(npy wav sigrok svg json mat info)
        for ((i = 1; i < ${#COMP_WORDS[@]}; ++i)); do
            word="${COMP_WORDS[i]}"
            [[ $i -ne $COMP_CWORD && " ${kinds[*]} " == *" ${word#--} "* ]] && kind_given=1
        done
        for name in help version "${kinds[@]}" verbose keep-going no-clobber; do
            [[ -n "$kind_given" && " ${kinds[*]} " == *" $name "* ]] && continue
            given=""
            for ((i = 1; i < ${#COMP_WORDS[@]}; ++i)); do
                [[ $i -ne $COMP_CWORD && "${COMP_WORDS[i]}" == "--$name" ]] && given=1
            done
            [[ -z "$given" && "--$name" == "$cur"* ]] && COMPREPLY+=("--$name")
        done
        return 0
    fi

    if [[ "$cur" == -* ]]; then
        # A letter may stand once on the line, in either form and case, so
        # the letters of the other words are left out.
        local i used=""
        for ((i = 1; i < ${#COMP_WORDS[@]}; ++i)); do
            [[ $i -ne $COMP_CWORD && "${COMP_WORDS[i]}" == -?* ]] && used+="${COMP_WORDS[i]:1:1}"
        done
        used="${used,,}"
        local form
        for letter in p d 8 b s i r l m w x '~'; do
            [[ "$used" == *"$letter"* ]] && continue
            for form in "-$letter" "-$letter-"; do
                [[ "$form" == "${cur,,}"* ]] && COMPREPLY+=("$form")
            done
        done
        return 0
    fi

    # The command words at the first word; files with one of the three
    # extensions, in any case, and directories.
    [[ $COMP_CWORD -eq 1 ]] && _veltrane_words "$cur" "convert info help"
    _veltrane_inputs "$cur"
    return 0
}
complete -F _veltrane veltrane
