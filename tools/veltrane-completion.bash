# SPDX-License-Identifier: Apache-2.0
# bash completion for veltrane, the waveform file converter.
#
# Completes the option letters in their on and off forms (-p and -p-, ...),
# the long options (--help, --version, the output kinds --npy, --wav,
# --sigrok, --svg, --json, --mat and --info, and --verbose, --keep-going and
# --no-clobber) and the names of files it converts: .wfm, .wf1 and .isf in
# any case, and directories on the way to them. Installed as
# share/bash-completion/completions/veltrane; source it by hand elsewhere.

_veltrane()
{
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local letter
    COMPREPLY=()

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

    # Files with one of the three extensions, in any case, and directories.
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
    done < <(compgen -f -- "$cur")
    eval "$saved_nocase"
    # Directories get their '/' and no blank, names are quoted as needed.
    compopt -o filenames 2>/dev/null
    return 0
}
complete -F _veltrane veltrane
